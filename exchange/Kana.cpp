#include "exchange/Kana.h"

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

} // namespace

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
