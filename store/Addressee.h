#pragma once

#include "model/AddresseeDetails.h"

#include <QHash>

class Database;

// Who a card is for beyond its 氏名, kept beside the address table (which stays as it is): the
// company with its reading, up to two lines of department, the title, whether the address is the
// company's or the home's, and the household members who share the card. A record without
// details prints from its 氏名 as it always did.
namespace Addressee {

// Every record's details by its identifier; none when the book has no table of them yet.
QHash<qint64, Details> load(Database& db);
// The details of these records as given (empty details removed), in one transaction; false with
// nothing changed when the book cannot be written or a record has more departments than two.
bool save(Database& db, const QHash<qint64, Details>& details, QString* error = nullptr);
// The same inside a transaction the caller holds (an import's), which a failure leaves to roll back.
bool saveWithin(Database& db, const QHash<qint64, Details>& details, QString* error = nullptr);

} // namespace Addressee
