#pragma once

#include <QList>
#include <QString>

// Addresses compared as Japan Post's place names are, whichever way they were typed: full- and
// half-width forms alike (NFKC, half-width kana with their marks), no blanks, ヶ as ケ, dashes
// after digits as "-", and numbers in kanji (二十九, 一〇) as digits.
namespace PlaceText {

struct Normalized {
    QString text;
    QList<int> from; // for each character of `text`, where it began in the original
};

// `numbers` false leaves numbers in kanji as they are, for names that end in one (金田一) before
// a block number in kanji (金田一十二番地).
Normalized normalized(const QString& s, bool numbers = true);
inline QString key(const QString& s)
{
    return normalized(s).text;
}

// A postal code as seven ASCII digits, from 1000001, 100-0001, 〒１００－０００１ and the like;
// empty when it is not seven digits.
QString code(const QString& typed);

} // namespace PlaceText
