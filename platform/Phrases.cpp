#include "platform/Phrases.h"

#include <QLabel>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace Phrases {

namespace {

constexpr QChar kJoiner(0x2060);

bool latinWord(QChar c)
{
    return c.unicode() > 0x20 && c.unicode() < 0x7F;
}

// Whether a joiner may stand before s[i]: never inside a character (a surrogate pair, a base and
// its marks or variation selector) and never beside a line break.
bool mayJoinBefore(const QString& s, qsizetype i)
{
    const QChar c = s[i], before = s[i - 1];
    if (c.isLowSurrogate() || c.isMark() || (c.unicode() >= 0xFE00 && c.unicode() <= 0xFE0F) ||
        (c.isHighSurrogate() && i + 1 < s.size() && QChar::surrogateToUcs4(c, s[i + 1]) >= 0xE0100 &&
         QChar::surrogateToUcs4(c, s[i + 1]) <= 0xE01EF))
        return false;
    return c != u'\n' && before != u'\n' && !c.isSpace() && !before.isSpace() && c != kJoiner && before != kJoiner;
}

} // namespace

QString keptTogether(const QString& text)
{
    if (text.size() < 2)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> lines(
        icu::BreakIterator::createLineInstance(icu::Locale("ja", "", "", "lw=phrase"), status));
    if (U_FAILURE(status))
        return text;
    const icu::UnicodeString u(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    lines->setText(u);
    QList<bool> mayBreak(text.size() + 1, false);
    for (int32_t b = lines->first(); b != icu::BreakIterator::DONE; b = lines->next())
        mayBreak[b] = true;
    // A file name stays whole; a run longer than a line (a folder's path) may still break where
    // ICU allows, so that it never widens its window.
    QList<bool> shortWord(text.size(), false);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype j = i;
        while (j < text.size() && latinWord(text[j]))
            ++j;
        for (qsizetype k = i; k < j; ++k)
            shortWord[k] = j - i <= 32;
        i = std::max(j, i + 1);
    }
    QString out;
    out.reserve(text.size() * 2);
    out += text[0];
    for (qsizetype i = 1; i < text.size(); ++i) {
        const bool inWord = latinWord(text[i - 1]) && latinWord(text[i]) && shortWord[i];
        if ((!mayBreak[i] || inWord) && mayJoinBefore(text, i))
            out += kJoiner;
        out += text[i];
    }
    return out;
}

void setWrapped(QLabel* label, const QString& text)
{
    label->setWordWrap(true);
    label->setText(keptTogether(text));
}

} // namespace Phrases
