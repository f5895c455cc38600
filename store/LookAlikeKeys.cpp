#include "store/LookAlikeKeys.h"

namespace LookAlikeKeys {

namespace {

// Full-width letters and digits, half-width katakana, the ideographic space: one form (NFKC),
// without blanks, which people put in or leave out as they like.
QString folded(const QString& s)
{
    QString out = s.normalized(QString::NormalizationForm_KC);
    out.removeIf([](QChar c) { return c.isSpace(); });
    return out;
}

bool isDash(QChar c)
{
    switch (c.unicode()) {
    case u'-':
    case 0x2010: // ‐
    case 0x2011:
    case 0x2012:
    case 0x2013: // –
    case 0x2014: // —
    case 0x2015: // ―
    case 0x2212: // −
    case 0x30FC: // ー, as an input method gives a dash after a digit
    case 0xFF70: // ｰ
        return true;
    default:
        return false;
    }
}

int kanjiDigit(QChar c)
{
    static const QString digits = QStringLiteral("〇一二三四五六七八九");
    return int(digits.indexOf(c));
}

// 一丁目十二番 → 1丁目12番: kanji numerals next to what numbers a house (丁目, 番, 号, a dash,
// a digit) become digits; elsewhere (千代田, 三鷹) they are part of a name and stay.
QString arabic(const QString& s)
{
    QString out;
    const auto numbers = [](QChar c) {
        return c == u'丁' || c == u'番' || c == u'号' || c == u'条' || c == u'の' || c == u'-' || c.isDigit();
    };
    for (qsizetype i = 0; i < s.size();) {
        qsizetype j = i;
        while (j < s.size() && (kanjiDigit(s[j]) >= 0 || s[j] == u'十'))
            ++j;
        if (j == i) {
            out += s[i++];
            continue;
        }
        const bool house = (j < s.size() && numbers(s[j])) || (i > 0 && numbers(s[i - 1]));
        if (!house) {
            out += s.mid(i, j - i);
            i = j;
            continue;
        }
        // Digit by digit (一二 → 12), or with 十 (十二 → 12, 二十 → 20, 二十一 → 21).
        int value = 0, current = 0;
        bool tens = false;
        QString byDigit;
        for (qsizetype k = i; k < j; ++k) {
            if (s[k] == u'十') {
                value += (current ? current : 1) * 10;
                current = 0;
                tens = true;
            } else {
                current = current * 10 + kanjiDigit(s[k]);
                byDigit += QChar(u'0' + kanjiDigit(s[k]));
            }
        }
        out += tens ? QString::number(value + current) : byDigit;
        i = j;
    }
    return out;
}

} // namespace

QString name(const QString& s)
{
    return folded(s);
}

QString address(const QString& s)
{
    QString a = arabic(folded(s));
    for (QChar& c : a)
        if (isDash(c))
            c = u'-';
    // 1丁目2番3号, 1丁目2番地の3 and 1-2-3 are one house.
    QString out;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const bool afterDigit = i > 0 && a[i - 1].isDigit();
        const QStringView rest = QStringView(a).mid(i);
        qsizetype unit = 0;
        for (const char16_t* u : {u"丁目", u"番地", u"番", u"号", u"の"})
            if (afterDigit && rest.startsWith(QStringView(u))) {
                unit = QStringView(u).size();
                break;
            }
        if (unit) {
            out += u'-';
            i += unit - 1;
        } else {
            out += a[i];
        }
    }
    while (out.endsWith(u'-'))
        out.chop(1);
    return out;
}

QString reading(const QString& s)
{
    // やまだ, ヤマダ and ﾔﾏﾀﾞ read the same.
    QString r = folded(s);
    for (QChar& c : r)
        if (c.unicode() >= 0x3041 && c.unicode() <= 0x3096)
            c = QChar(c.unicode() + 0x60);
    return r;
}

QString phone(const QString& s)
{
    QString digits;
    for (QChar c : s.normalized(QString::NormalizationForm_KC))
        if (c.isDigit())
            digits += c;
    return digits;
}

QString mail(const QString& s)
{
    return s.trimmed().toLower();
}

QString nameAddress(const Contact& c)
{
    const QString n = name(c[Contact::Name]);
    return n.isEmpty() ? QString() : n + QChar(0) + address(c[Contact::Address]);
}

QStringList readingPhones(const Contact& c)
{
    QStringList keys;
    const QString r = reading(c[Contact::Reading]);
    if (r.isEmpty())
        return keys;
    for (Contact::Field f : {Contact::HomeTel, Contact::Mobile, Contact::WorkTel})
        if (const QString p = phone(c[f]); !p.isEmpty())
            keys << r + QChar(0) + p;
    return keys;
}

} // namespace LookAlikeKeys
