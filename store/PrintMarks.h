#pragma once

#include "model/AddresseeDetails.h"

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

} // namespace PrintMarks
