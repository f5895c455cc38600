// Who a card is for: the names in its 氏名, the household beside them, the company and the title,
// and the honorific each is written with.
#include "print/CardSheet.h"

#include "model/Corporate.h"
#include "print/Clip.h"

#include <QRegularExpression>

namespace Postcard {

Recipient recipientOf(const Record& record, const Options& o)
{
    Recipient r;
    r.names = namesOf(printedPart(record[Contact::Name]));
    const auto it = o.details.constFind(record.id);
    if (it == o.details.cend())
        return r;
    const Addressee::Details& d = *it;
    // The household's members go on as given names, each with its own honorific after those of
    // the 氏名's names (the card's).
    if (!d.household.isEmpty())
        r.honours = QStringList(r.names.given.size());
    for (const Addressee::Member& m : d.household) {
        if (r.names.given.size() < 4)
            r.honours << m.honorific;
        r.names.add(m.written());
    }
    if (d.companyAddress) {
        if (!d.company.isEmpty())
            r.business << d.company;
        r.business << d.departments;
        r.title = d.title;
        // A record whose 氏名 is its company's own (a phone's company card) is for the company.
        if (d.companyAlone(record[Contact::Name]) && d.household.isEmpty())
            r.names = Names();
    }
    return r;
}

Names namesOf(const QString& name)
{
    Names n;
    QString v = name.trimmed();
    v.replace(QChar(0x3000), QLatin1Char(' '));
    static const QRegularExpression separators(QStringLiteral("[・、，,\\r\\n]+"));
    const qsizetype space = v.indexOf(QLatin1Char(' '));
    const qsizetype sep = v.indexOf(separators);
    // 連名 only after a family name: in "ジェシカ・ブラウン" the dot is part of one name.
    if (space <= 0 || (sep >= 0 && sep < space)) {
        n.given << v.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        return n;
    }
    n.family = v.left(space).trimmed();
    // "ガルシア マリア・ホセ": the dot between katakana words is part of one name.
    static const QRegularExpression foreignDot(
        QStringLiteral("(?<=[\\x{30A1}-\\x{30FA}\\x{30FC}\\x{FF66}-\\x{FF9F}])・(?=[\\x{30A1}-\\x{30FA}\\x{30FC}\\x{"
                       "FF66}-\\x{FF9F}])"));
    const QChar joined(0xE000);
    QString rest = v.mid(space + 1);
    rest.replace(foreignDot, QString(joined));
    for (const QString& g : rest.split(separators, Qt::SkipEmptyParts)) {
        QString given = g.trimmed();
        given.replace(joined, QStringLiteral("・"));
        // A second line may repeat the family name: 佐藤 健一 / 佐藤 恵子.
        if (given.startsWith(n.family + QLatin1Char(' ')))
            given = given.mid(n.family.size() + 1).trimmed();
        if (!given.isEmpty())
            n.add(given);
    }
    return n;
}

void Names::add(const QString& name)
{
    if (given.size() < 4)
        given << name;
    else
        ++dropped;
}

bool hasHonorific(const QString& name)
{
    static const QRegularExpression ending(QStringLiteral("(様|さま|御中|殿|先生|各位|ご一同|御一同)$"));
    return ending.match(name.trimmed()).hasMatch();
}

Options Options::forRecord(const Record& record) const
{
    Options own = *this;
    const auto it = honorifics.constFind(record.id);
    if (it != honorifics.cend() && !it->isEmpty())
        own.honorific = *it;
    // With none chosen for it, a company or office alone is written to with 御中: 様 is a person's.
    else if (own.honorific != QLatin1String("none") && PrintMarks::looksCorporate(record[Contact::Name]))
        own.honorific = QStringLiteral("御中");
    return own;
}

} // namespace Postcard
