#include "exchange/PersonName.h"

namespace PersonName {

bool isLatin(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x250; });
}

QString join(const QString& family, const QString& given)
{
    if (family.isEmpty() || given.isEmpty())
        return family + given;
    return isLatin(family) && isLatin(given) ? given + QLatin1Char(' ') + family : family + QLatin1Char(' ') + given;
}

std::pair<QString, QString> split(const QString& name)
{
    const QString s = name.trimmed();
    if (isLatin(s)) {
        const qsizetype last = s.lastIndexOf(QLatin1Char(' '));
        return last < 0 ? std::pair{s, QString()} : std::pair{s.mid(last + 1), s.left(last).trimmed()};
    }
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] == QLatin1Char(' ') || s[i] == QChar(0x3000))
            return {s.left(i), s.mid(i + 1)};
    return {s, QString()};
}

bool fits(QStringView name, QStringView family, QStringView given)
{
    if (family.isEmpty() && given.isEmpty())
        return false;
    QString bare;
    for (QChar c : name)
        if (!c.isSpace())
            bare += c;
    auto joined = [](QStringView a, QStringView b) {
        QString s;
        for (QStringView part : {a, b})
            for (QChar c : part)
                if (!c.isSpace())
                    s += c;
        return s;
    };
    return bare == joined(family, given) || bare == joined(given, family);
}

std::pair<QString, QString> split(const QString& name, const QString& family, const QString& given)
{
    return fits(name, family, given) ? std::pair{family.trimmed(), given.trimmed()} : split(name);
}

std::pair<QString, QString> member(const QString& who, const QString& ownFamily)
{
    const QString rest = who.trimmed();
    if (!ownFamily.isEmpty() && rest.startsWith(ownFamily) && rest.size() > ownFamily.size())
        return {QString(), rest.mid(ownFamily.size()).trimmed()};
    const auto [family, given] = split(rest);
    if (given.isEmpty())
        return {QString(), rest};
    return {family, given};
}

} // namespace PersonName
