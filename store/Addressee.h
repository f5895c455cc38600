#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class Database;

// Who a card is for beyond its 氏名, kept beside the address table (which stays as it is): the
// company with its reading, up to two lines of department, the title, whether the address is the
// company's or the home's, and the household members who share the card. A record without
// details prints from its 氏名 as it always did.
namespace Addressee {

struct Member {
    QString given;
    QString family;    // only where it differs from the first person's
    QString honorific; // 様, 御中, 殿, 先生 or none; empty: the card's own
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
};

constexpr int kMaxDepartments = 2;

// Every record's details by its identifier; none when the book has no table of them yet.
QHash<qint64, Details> load(Database& db);
// The details of these records as given (empty details removed), in one transaction; false with
// nothing changed when the book cannot be written or a record has more departments than two.
bool save(Database& db, const QHash<qint64, Details>& details, QString* error = nullptr);

} // namespace Addressee
