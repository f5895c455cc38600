#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// Who a card is for beyond its 氏名, and the year's 年賀状 marks: what the book keeps beside the
// address table, and what an exchange file may carry with a contact.
namespace Addressee {

struct Member {
    QString given;
    QString family;    // only where it differs from the first person's
    QString honorific; // 様, 御中, 殿, 先生 or none; empty: the card's own
    // Who they are to the card's person, as phones keep it: spouse, child, parent, kin; empty
    // where no file said.
    QString relation = {};
    bool operator==(const Member&) const = default;
    // As written on a card: the given name, or the whole name where the family name differs.
    QString written() const { return family.isEmpty() ? given : family + QLatin1Char(' ') + given; }
};

struct Details {
    QString company;
    QString companyReading;
    QStringList departments; // two lines at most
    QString title;
    bool companyAddress = false; // the address is the company's, not the home's
    QList<Member> household;
    bool operator==(const Details&) const = default;
    bool isEmpty() const { return *this == Details(); }
    // The company with its departments, one after the other, as a name field would hold it.
    QString companyLine() const { return (QStringList{company} + departments).join(QLatin1Char(' ')).trimmed(); }
    // The company, its departments and the title on one line, as a list shows them.
    QString business() const
    {
        QStringList parts = QStringList{company} + departments;
        parts << title;
        parts.removeAll(QString());
        return parts.join(QLatin1Char(' '));
    }
    // Whether a card with this 氏名 is for the company itself: at the company's address, with no
    // person's name beside the company's.
    bool companyAlone(const QString& name) const
    {
        const QString n = name.trimmed();
        return companyAddress && !company.isEmpty() && (n.isEmpty() || n == company || n == companyLine());
    }
};

constexpr int kMaxDepartments = 2;

} // namespace Addressee

namespace PrintMarks {

struct Mark {
    QString honorific;                        // 様, 御中, 殿, 先生 or none; empty: the 印刷 page's choice
    int sent = 0, received = 0, mourning = 0; // the year of each, 0 for never
    bool operator==(const Mark&) const = default;
    bool isEmpty() const { return *this == Mark(); }
};

// Whom a season's cards go to, by this season's marks: everyone; those not yet sent a 年賀状 (and
// not in mourning); those whose 年賀状 came; those it came from and were not sent one (返礼);
// those in mourning (寒中見舞い); those sent one last season or this (the 喪中はがき).
enum class Season { All, NotSent, Received, Reply, Mourning, MourningNotice };

inline bool inSeason(const Mark& m, Season which, int year)
{
    const bool sent = m.sent == year, received = m.received == year, mourning = m.mourning == year;
    switch (which) {
    case Season::NotSent:
        return !sent && !mourning;
    case Season::Received:
        return received;
    case Season::Reply:
        return received && !sent;
    case Season::Mourning:
        return mourning;
    case Season::MourningNotice:
        return m.sent >= year - 1;
    case Season::All:
        break;
    }
    return true;
}

// The year of the 年賀状 being written on `today`: from November on, the coming year's.
inline int season(const QDate& today)
{
    return today.month() >= 11 ? today.year() + 1 : today.year();
}

} // namespace PrintMarks
