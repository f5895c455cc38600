#include "store/PrintMarks.h"

#include "store/Database.h"

#include <sqlite3.h>

namespace PrintMarks {

namespace {

// The table, and the trigger that forgets a deleted record's marks (a later record under the
// same identifier is someone else).
bool prepare(Database& db, QString* error)
{
    return db.exec("CREATE TABLE IF NOT EXISTS print_marks (record INTEGER PRIMARY KEY, honorific TEXT NOT NULL "
                   "DEFAULT '', sent INTEGER NOT NULL DEFAULT 0, received INTEGER NOT NULL DEFAULT 0, mourning "
                   "INTEGER NOT NULL DEFAULT 0)",
                   error) &&
           db.exec("CREATE TRIGGER IF NOT EXISTS print_marks_gone AFTER DELETE ON 個人住所録 "
                   "BEGIN DELETE FROM print_marks WHERE record = OLD.個人住所録ID; END",
                   error);
}

} // namespace

QHash<qint64, Mark> load(Database& db)
{
    QHash<qint64, Mark> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT record, honorific, sent, received, mourning FROM print_marks", -1, &st,
                           nullptr) != SQLITE_OK)
        return out; // no table yet: nothing marked
    while (sqlite3_step(st) == SQLITE_ROW)
        out.insert(sqlite3_column_int64(st, 0),
                   {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                    sqlite3_column_int(st, 2), sqlite3_column_int(st, 3), sqlite3_column_int(st, 4)});
    sqlite3_finalize(st);
    return out;
}

bool save(Database& db, const QHash<qint64, Mark>& marks, QString* error)
{
    if (!db.exec("BEGIN IMMEDIATE", error))
        return false;
    const bool ok = saveWithin(db, marks, error);
    db.exec(ok ? "COMMIT" : "ROLLBACK");
    return ok;
}

bool saveWithin(Database& db, const QHash<qint64, Mark>& marks, QString* error)
{
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* drop = nullptr;
    bool ok =
        prepare(db, error) &&
        sqlite3_prepare_v2(db.handle(),
                           "INSERT OR REPLACE INTO print_marks (record, honorific, sent, received, mourning) "
                           "VALUES (?, ?, ?, ?, ?)",
                           -1, &put, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db.handle(), "DELETE FROM print_marks WHERE record = ?", -1, &drop, nullptr) == SQLITE_OK;
    for (auto it = marks.cbegin(); ok && it != marks.cend(); ++it) {
        sqlite3_stmt* st = it->isEmpty() ? drop : put;
        sqlite3_bind_int64(st, 1, it.key());
        if (!it->isEmpty()) {
            const QByteArray h = it->honorific.toUtf8();
            sqlite3_bind_text(st, 2, h.constData(), int(h.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 3, it->sent);
            sqlite3_bind_int(st, 4, it->received);
            sqlite3_bind_int(st, 5, it->mourning);
        }
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    if (!ok && error && error->isEmpty())
        *error = QString::fromUtf8(sqlite3_errmsg(db.handle()));
    sqlite3_finalize(put);
    sqlite3_finalize(drop);
    return ok;
}

} // namespace PrintMarks
