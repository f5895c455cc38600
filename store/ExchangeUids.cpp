/*
 * Keeps UIDs and split names in tables of their own and reads the UIDs together with those in
 * sync_cards. assign is the main path: it lets separate replace shared UIDs, creates what tables
 * are lacking, gives a UID to each record without one, and reads both UID tables into one hash.
 * separate and assign each open a transaction, so neither may be called inside another. A book may
 * lack any of these tables, so readers ask hasTable first.
 */
#include "store/ExchangeUids.h"

#include "store/Database.h"
#include "store/Table.h"

#include <QUuid>
#include <sqlite3.h>

namespace ExchangeUids {

namespace {

// A query that fails also answers false, so callers then treat the table as absent.
bool hasTable(Database& db, const char* name)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &st,
                           nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

// The query must give the record in column 0 and the UID in column 1. Rows are added to what uids
// already holds and replace an entry for the same record, so the order of calls decides which
// table wins. Empty UIDs are passed over.
void readInto(Database& db, const QByteArray& sql, QHash<qint64, QByteArray>* uids)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return;
    while (sqlite3_step(st) == SQLITE_ROW)
        if (const auto* v = static_cast<const char*>(sqlite3_column_blob(st, 1)); v && sqlite3_column_bytes(st, 1) > 0)
            uids->insert(sqlite3_column_int64(st, 0), QByteArray(v, sqlite3_column_bytes(st, 1)));
    sqlite3_finalize(st);
}

} // namespace

// Can be run again on a book that already has everything. It opens no transaction, which lets
// assign call it within its own and undo it with the rest.
bool prepare(Database& db, QString* error)
{
    return db.exec("CREATE TABLE IF NOT EXISTS exchange_uids (record INTEGER PRIMARY KEY, uid TEXT NOT NULL)", error) &&
           db.exec("CREATE TRIGGER IF NOT EXISTS exchange_uids_gone AFTER DELETE ON 個人住所録 "
                   "BEGIN DELETE FROM exchange_uids WHERE record = OLD.個人住所録ID; END",
                   error) &&
           db.exec("CREATE TABLE IF NOT EXISTS exchange_names "
                   "(record INTEGER PRIMARY KEY, family TEXT NOT NULL, given TEXT NOT NULL)",
                   error) &&
           db.exec("CREATE TRIGGER IF NOT EXISTS exchange_names_gone AFTER DELETE ON 個人住所録 "
                   "BEGIN DELETE FROM exchange_names WHERE record = OLD.個人住所録ID; END",
                   error);
}

void separate(Database& db)
{
    if (db.isReadOnly() || !hasTable(db, "exchange_uids"))
        return;
    // The sync_cards condition is added only when that table exists, as the query would not
    // prepare otherwise. If records 3, 5 and 8 hold one UID, 5 and 8 are picked and 3 keeps it;
    // when a card links that UID to record 5, 3 is picked too.
    const bool linked = hasTable(db, "sync_cards");
    // Later records sharing a UID with an earlier one, or with a linked record.
    const QByteArray shared =
        QByteArray("SELECT e.record FROM exchange_uids e WHERE EXISTS (SELECT 1 FROM exchange_uids f "
                   "WHERE f.uid = e.uid AND f.record < e.record)") +
        (linked ? " OR EXISTS (SELECT 1 FROM sync_cards s WHERE s.uid = e.uid AND s.record <> e.record)" : "");
    if (!db.exec("BEGIN IMMEDIATE"))
        return;
    sqlite3_stmt* find = nullptr;
    sqlite3_stmt* update = nullptr;
    QList<qint64> records;
    bool ok = sqlite3_prepare_v2(db.handle(), shared.constData(), -1, &find, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db.handle(), "UPDATE exchange_uids SET uid = ? WHERE record = ?", -1, &update,
                                 nullptr) == SQLITE_OK;
    // The records are collected before the first update, since changing UIDs while this query runs
    // could change which rows it finds.
    while (ok && sqlite3_step(find) == SQLITE_ROW)
        records << sqlite3_column_int64(find, 0);
    for (qint64 record : records) {
        const QByteArray uid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        sqlite3_bind_text(update, 1, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, record);
        // After one failure ok stays false and no further update is stepped, so the book gets all
        // the new UIDs or none.
        ok = ok && sqlite3_step(update) == SQLITE_DONE;
        sqlite3_reset(update);
    }
    // Finalizing a null statement does nothing, which covers a prepare that failed.
    sqlite3_finalize(find);
    sqlite3_finalize(update);
    db.exec(ok ? "COMMIT" : "ROLLBACK");
}

QHash<QByteArray, qint64> recordsByUid(Database& db)
{
    QHash<QByteArray, qint64> out;
    // sync_cards comes second, so its record wins when both tables hold the same UID.
    for (const char* table : {"exchange_uids", "sync_cards"}) {
        if (!hasTable(db, table))
            continue;
        QHash<qint64, QByteArray> uids;
        readInto(db, QByteArray("SELECT record, uid FROM ") + table, &uids);
        for (auto it = uids.cbegin(); it != uids.cend(); ++it)
            out.insert(it.value(), it.key());
    }
    return out;
}

// Family comes first in the pair. A record without a row is missing from the hash, which differs
// from one whose two parts are empty.
QHash<qint64, std::pair<QByteArray, QByteArray>> nameSplits(Database& db)
{
    QHash<qint64, std::pair<QByteArray, QByteArray>> out;
    sqlite3_stmt* st = nullptr;
    if (!hasTable(db, "exchange_names") ||
        sqlite3_prepare_v2(db.handle(), "SELECT record, family, given FROM exchange_names", -1, &st, nullptr) !=
            SQLITE_OK)
        return out;
    auto text = [st](int column) {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, column)), sqlite3_column_bytes(st, column));
    };
    while (sqlite3_step(st) == SQLITE_ROW)
        out.insert(sqlite3_column_int64(st, 0), {text(1), text(2)});
    sqlite3_finalize(st);
    return out;
}

QHash<qint64, QByteArray> assign(Database& db)
{
    // Must finish before BEGIN below, because SQLite does not nest transactions.
    separate(db);
    QHash<qint64, QByteArray> uids;
    const bool linked = hasTable(db, "sync_cards");
    if (!db.isReadOnly() && db.exec("BEGIN IMMEDIATE")) {
        sqlite3_stmt* missing = nullptr;
        sqlite3_stmt* insert = nullptr;
        // A linked record gets no row here, since its card already gives it a UID.
        const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 NOT IN (SELECT record FROM exchange_uids)%3")
                                   .arg(Table::quoted(Table::IdField), Table::quoted(Table::Name),
                                        linked ? QStringLiteral(" AND %1 NOT IN (SELECT record FROM sync_cards)")
                                                     .arg(Table::quoted(Table::IdField))
                                               : QString())
                                   .toUtf8();
        // prepare goes first because both statements name exchange_uids and need it to exist.
        bool ok = prepare(db, nullptr) &&
                  sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &missing, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db.handle(), "INSERT INTO exchange_uids (record, uid) VALUES (?, ?)", -1, &insert,
                                     nullptr) == SQLITE_OK;
        while (ok && sqlite3_step(missing) == SQLITE_ROW) {
            const QByteArray uid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            sqlite3_bind_int64(insert, 1, sqlite3_column_int64(missing, 0));
            sqlite3_bind_text(insert, 2, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(missing);
        sqlite3_finalize(insert);
        db.exec(ok ? "COMMIT" : "ROLLBACK");
    }
    // Also reached when nothing could be written or the work was rolled back.
    if (hasTable(db, "exchange_uids"))
        readInto(db, "SELECT record, uid FROM exchange_uids", &uids);
    // Read last, so a card's UID replaces the one from exchange_uids for the same record.
    if (linked)
        readInto(db, "SELECT record, uid FROM sync_cards", &uids);
    return uids;
}

} // namespace ExchangeUids
