#pragma once

#include "exchange/AddresseeDetails.h"

#include <QHash>
#include <QString>

class Database;

// What the report program keeps of each record beside the address table (which stays as it
// is): the honorific chosen for it, and the year's 年賀状 — sent, received, or not sent for
// mourning (喪中). Years, so that last year's ticks never count as this year's.
namespace PrintMarks {

// Every record's marks by its identifier; none when the book has no table of them yet.
QHash<qint64, Mark> load(Database& db);
// The marks of these records as given (an empty mark removed), in one transaction; false with
// nothing changed when the book cannot be written.
bool save(Database& db, const QHash<qint64, Mark>& marks, QString* error = nullptr);
// The same inside a transaction the caller holds (an import's), which a failure leaves to roll back.
bool saveWithin(Database& db, const QHash<qint64, Mark>& marks, QString* error = nullptr);

// Whether a name reads as a company or office alone (株式会社…, …事務所, a company's 総務部), to
// which 御中 is written rather than 様; a person at one (株式会社… 総務部 田中 一郎) is not.
bool looksCorporate(const QString& name);

} // namespace PrintMarks
