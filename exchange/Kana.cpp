#include "exchange/Kana.h"

#include <QHash>

namespace Kana {

namespace {

bool halfWidthKana(QChar c)
{
    return c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F;
}

QString widen(const QString& s)
{
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        qsizetype j = i;
        while (j < s.size() && halfWidthKana(s[j]))
            ++j;
        if (j > i) {
            out += s.mid(i, j - i).normalized(QString::NormalizationForm_KC);
            i = j;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// Full-width katakana to half-width, from the compatibility mapping of every half-width kana.
const QHash<char16_t, char16_t>& narrow()
{
    static const QHash<char16_t, char16_t> map = [] {
        QHash<char16_t, char16_t> m;
        for (char16_t h = 0xFF65; h <= 0xFF9D; ++h) {
            const QString wide = QString(QChar(h)).normalized(QString::NormalizationForm_KC);
            if (wide.size() == 1)
                m.insert(wide[0].unicode(), h);
        }
        return m;
    }();
    return map;
}

} // namespace

QString toHalfWidth(const QString& reading)
{
    QString out;
    out.reserve(reading.size() + 4);
    for (QChar c : reading) {
        char16_t u = c.unicode();
        if (u >= 0x3041 && u <= 0x3096) // hiragana
            u += 0x60;
        if (u == 0x3000) {
            out += QLatin1Char(' ');
            continue;
        }
        if (const auto it = narrow().constFind(u); it != narrow().constEnd()) {
            out += QChar(*it);
            continue;
        }
        // ガ, パ, ヴ...: the plain kana and its mark.
        const QString parts = QString(QChar(u)).normalized(QString::NormalizationForm_D);
        if (parts.size() == 2 && narrow().contains(parts[0].unicode()) &&
            (parts[1].unicode() == 0x3099 || parts[1].unicode() == 0x309A)) {
            out += QChar(narrow().value(parts[0].unicode()));
            out += QChar(parts[1].unicode() == 0x3099 ? 0xFF9E : 0xFF9F);
            continue;
        }
        out += QChar(u);
    }
    return out;
}

QString convert(const QString& reading, Form form)
{
    if (form == AsStored)
        return reading;
    QString k = widen(reading);
    if (form == Hiragana)
        for (QChar& c : k)
            if (c.unicode() >= 0x30A1 && c.unicode() <= 0x30F6)
                c = QChar(c.unicode() - 0x60);
    return k;
}

} // namespace Kana
