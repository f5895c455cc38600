#include "postal/PlaceText.h"

namespace PlaceText {

namespace {

int kanjiDigit(QChar c)
{
    static const QString digits = QStringLiteral("〇一二三四五六七八九");
    return int(digits.indexOf(c));
}

int kanjiUnit(QChar c)
{
    if (c == QChar(0x5341)) // 十
        return 10;
    if (c == QChar(0x767E)) // 百
        return 100;
    if (c == QChar(0x5343)) // 千
        return 1000;
    return 0;
}

bool isKanjiNumeral(QChar c)
{
    return kanjiDigit(c) >= 0 || kanjiUnit(c) > 0;
}

// The value of a run of kanji numerals: 二十九 (positional with units) or 一〇 (digit by digit).
QString numberOf(const QString& run)
{
    const bool units = std::any_of(run.begin(), run.end(), [](QChar c) { return kanjiUnit(c) > 0; });
    if (!units) {
        QString out;
        for (QChar c : run)
            out += QChar(u'0' + kanjiDigit(c));
        return out;
    }
    qint64 total = 0, digit = -1;
    for (QChar c : run) {
        if (const int d = kanjiDigit(c); d >= 0) {
            digit = d;
        } else {
            total += (digit < 0 ? 1 : digit) * kanjiUnit(c);
            digit = -1;
        }
    }
    if (digit >= 0)
        total += digit;
    return QString::number(total);
}

bool isDash(QChar c)
{
    return c == u'-' || c == QChar(0x2010) || c == QChar(0x2011) || c == QChar(0x2012) || c == QChar(0x2013) ||
           c == QChar(0x2014) || c == QChar(0x2015) || c == QChar(0x2212) || c == QChar(0x30FC) || c == QChar(0xFF70);
}

} // namespace

Normalized normalized(const QString& s, bool numbers)
{
    // First the forms, character by character, remembering where each came from.
    Normalized wide;
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype n = s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
        const QString one = s.sliced(i, n);
        if (one == QStringLiteral(" ") || one == QStringLiteral("\u3000") || one == QStringLiteral("\t")) {
            i += n;
            continue;
        }
        // Kanji, hiragana and most katakana are their own compatibility form: only the rest is
        // looked up, which keeps converting a city's towns cheap.
        const char16_t u = one[0].unicode();
        const bool plain = n == 1 && ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3041 && u <= 0x3096) ||
                                      (u >= 0x30A1 && u <= 0x30F4 && u != 0x30F5 && u != 0x30F6) || (u >= u'0' && u <= u'9') ||
                                      (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'));
        QString k = plain ? one : one.normalized(QString::NormalizationForm_KC);
        // A voiced mark typed apart (ｶﾞ) joins the kana before it.
        if ((k == QStringLiteral("\u3099") || k == QStringLiteral("\u309A")) && !wide.text.isEmpty()) {
            const QString joined = (wide.text.back() + k).normalized(QString::NormalizationForm_C);
            if (joined.size() == 1) {
                wide.text.back() = joined[0];
                i += n;
                continue;
            }
        }
        if (k == QStringLiteral("ヶ") || k == QStringLiteral("ケ") || k == QStringLiteral("ヵ"))
            k = QStringLiteral("ケ");
        for (QChar c : k) {
            wide.text += c;
            wide.from << int(i);
        }
        i += n;
    }
    // Then numbers in kanji as digits, and dashes after digits as "-".
    Normalized out;
    for (qsizetype i = 0; i < wide.text.size();) {
        const QChar c = wide.text[i];
        if (numbers && isKanjiNumeral(c)) {
            qsizetype j = i;
            while (j < wide.text.size() && isKanjiNumeral(wide.text[j]))
                ++j;
            const QString run = wide.text.sliced(i, j - i);
            // A lone unit (十, 百, 千 by itself in a name such as 千代田) stays a name.
            if (run.size() > 1 || kanjiDigit(c) >= 0) {
                for (QChar d : numberOf(run)) {
                    out.text += d;
                    out.from << wide.from[i];
                }
                i = j;
                continue;
            }
        }
        if (isDash(c) && !out.text.isEmpty() && out.text.back().isDigit()) {
            out.text += u'-';
            out.from << wide.from[i];
            ++i;
            continue;
        }
        out.text += c;
        out.from << wide.from[i];
        ++i;
    }
    return out;
}

QString code(const QString& typed)
{
    QString digits;
    const QString t = typed.normalized(QString::NormalizationForm_KC).trimmed();
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if (c == u'〒' && digits.isEmpty())
            continue;
        else if (isDash(c) && digits.size() == 3)
            continue;
        else if (c != u' ')
            return {};
    }
    return digits.size() == 7 ? digits : QString();
}

} // namespace PlaceText
