#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class Database;

// Each record's UID, kept beside the address table (which stays as it is): a card's own UID from
// an import, or one given at the record's first export, so that the same person's card is known
// again wherever it went (a phone, a server) instead of coming back as someone new.
namespace ExchangeUids {

// The table and the trigger that forgets a deleted record's UID (a later record under the same
// identifier is someone else).
bool prepare(Database& db, QString* error);

// Every record's UID by its identifier, first giving one to each record that has none. A record
// linked to a server's card goes by that card's UID. A book that cannot be written (read-only,
// busy) gives what it holds.
QHash<qint64, QByteArray> assign(Database& db);

// Gives a fresh UID to every record that shares one with an earlier record (or with a record
// linked to a server's card): a server refuses a second card under a UID it has, and a phone
// would take two people for one. A book that cannot be written is left as it is.
void separate(Database& db);

// The family and given name each imported record's file kept apart, by the record's identifier:
// an export splits the name the same way while the name is still those two parts.
QHash<qint64, std::pair<QByteArray, QByteArray>> nameSplits(Database& db);

// The record each UID belongs to, whether an import's or export's or a server card's.
QHash<QByteArray, qint64> recordsByUid(Database& db);

} // namespace ExchangeUids
