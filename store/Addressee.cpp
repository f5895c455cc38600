#include "store/Addressee.h"

#include "store/Database.h"

#include <sqlite3.h>

namespace Addressee {

namespace {

bool hasRelation(Database& db)
{
    sqlite3_stmt* st = nullptr;
    bool found = false;
    // The SQLite under SQLCipher here predates pragma_table_info(): the pragma's rows, by name.
    if (sqlite3_prepare_v2(db.handle(), "PRAGMA table_info(household)", -1, &st, nullptr) == SQLITE_OK)
        while (!found && sqlite3_step(st) == SQLITE_ROW)
            found = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "relation") == 0;
    sqlite3_finalize(st);
    return found;
}

// The tables, and the triggers that forget a deleted record's details (a later record under the
// same identifier is someone else).
bool prepare(Database& db, QString* error)
{
    return db.exec("CREATE TABLE IF NOT EXISTS addressee (record INTEGER PRIMARY KEY, company TEXT NOT NULL DEFAULT "
                   "'', company_reading TEXT NOT NULL DEFAULT '', department1 TEXT NOT NULL DEFAULT '', department2 "
                   "TEXT NOT NULL DEFAULT '', title TEXT NOT NULL DEFAULT '', company_address INTEGER NOT NULL "
                   "DEFAULT 0)",
                   error) &&
           db.exec("CREATE TABLE IF NOT EXISTS household (record INTEGER NOT NULL, position INTEGER NOT NULL, given "
                   "TEXT NOT NULL DEFAULT '', family TEXT NOT NULL DEFAULT '', honorific TEXT NOT NULL DEFAULT '', "
                   "relation TEXT NOT NULL DEFAULT '', PRIMARY KEY (record, position))",
                   error) &&
           // A book whose household table came before the members' relations gets the column.
           (hasRelation(db) || db.exec("ALTER TABLE household ADD COLUMN relation TEXT NOT NULL DEFAULT ''", error)) &&
           db.exec("CREATE TRIGGER IF NOT EXISTS addressee_gone AFTER DELETE ON 個人住所録 BEGIN "
                   "DELETE FROM addressee WHERE record = OLD.個人住所録ID; "
                   "DELETE FROM household WHERE record = OLD.個人住所録ID; END",
                   error);
}


QString text(sqlite3_stmt* st, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column)));
}

bool bind(sqlite3_stmt* st, int at, const QString& value)
{
    const QByteArray b = value.toUtf8();
    return sqlite3_bind_text(st, at, b.constData(), int(b.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

} // namespace

QHash<qint64, Details> load(Database& db)
{
    QHash<qint64, Details> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(),
                           "SELECT record, company, company_reading, department1, department2, title, company_address "
                           "FROM addressee",
                           -1, &st, nullptr) != SQLITE_OK)
        return out; // no table yet: nothing kept
    while (sqlite3_step(st) == SQLITE_ROW) {
        Details& d = out[sqlite3_column_int64(st, 0)];
        d.company = text(st, 1);
        d.companyReading = text(st, 2);
        for (int c : {3, 4})
            if (!text(st, c).isEmpty())
                d.departments << text(st, c);
        d.title = text(st, 5);
        d.companyAddress = sqlite3_column_int(st, 6) != 0;
    }
    sqlite3_finalize(st);
    // A book from before the members' relations has no column for them: none were kept.
    const char* withRelation =
        "SELECT record, given, family, honorific, relation FROM household ORDER BY record, position";
    const char* without = "SELECT record, given, family, honorific, '' FROM household ORDER BY record, position";
    if (sqlite3_prepare_v2(db.handle(), hasRelation(db) ? withRelation : without, -1, &st, nullptr) != SQLITE_OK)
        return out;
    while (sqlite3_step(st) == SQLITE_ROW)
        out[sqlite3_column_int64(st, 0)].household << Member{text(st, 1), text(st, 2), text(st, 3), text(st, 4)};
    sqlite3_finalize(st);
    return out;
}

bool save(Database& db, const QHash<qint64, Details>& details, QString* error)
{
    if (!db.exec("BEGIN IMMEDIATE", error))
        return false;
    const bool ok = saveWithin(db, details, error);
    db.exec(ok ? "COMMIT" : "ROLLBACK");
    return ok;
}

bool saveWithin(Database& db, const QHash<qint64, Details>& details, QString* error)
{
    for (const Details& d : details)
        if (d.departments.size() > kMaxDepartments) {
            if (error)
                *error = QStringLiteral("部署は %1 行までです。").arg(kMaxDepartments);
            return false;
        }
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* member = nullptr;
    sqlite3_stmt* dropDetails = nullptr;
    sqlite3_stmt* dropMembers = nullptr;
    const auto statement = [&](const char* sql, sqlite3_stmt** st) {
        return sqlite3_prepare_v2(db.handle(), sql, -1, st, nullptr) == SQLITE_OK;
    };
    bool ok = prepare(db, error) &&
              statement("INSERT OR REPLACE INTO addressee (record, company, company_reading, department1, "
                        "department2, title, company_address) VALUES (?, ?, ?, ?, ?, ?, ?)",
                        &put) &&
              statement("INSERT INTO household (record, position, given, family, honorific, relation) VALUES (?, ?, "
                        "?, ?, ?, ?)",
                        &member) &&
              statement("DELETE FROM addressee WHERE record = ?", &dropDetails) &&
              statement("DELETE FROM household WHERE record = ?", &dropMembers);
    const auto step = [&](sqlite3_stmt* st) {
        const bool done = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        return done;
    };
    for (auto it = details.cbegin(); ok && it != details.cend(); ++it) {
        const Details& d = *it;
        for (sqlite3_stmt* st : {dropDetails, dropMembers}) {
            sqlite3_bind_int64(st, 1, it.key());
            ok = ok && step(st);
        }
        if (!ok || d.isEmpty())
            continue;
        sqlite3_bind_int64(put, 1, it.key());
        bind(put, 2, d.company);
        bind(put, 3, d.companyReading);
        bind(put, 4, d.departments.value(0));
        bind(put, 5, d.departments.value(1));
        bind(put, 6, d.title);
        sqlite3_bind_int(put, 7, d.companyAddress ? 1 : 0);
        ok = step(put);
        for (qsizetype i = 0; ok && i < d.household.size(); ++i) {
            const Member& m = d.household[i];
            sqlite3_bind_int64(member, 1, it.key());
            sqlite3_bind_int(member, 2, int(i));
            bind(member, 3, m.given);
            bind(member, 4, m.family);
            bind(member, 5, m.honorific);
            bind(member, 6, m.relation);
            ok = step(member);
        }
    }
    if (!ok && error && error->isEmpty())
        *error = QString::fromUtf8(sqlite3_errmsg(db.handle()));
    for (sqlite3_stmt* st : {put, member, dropDetails, dropMembers})
        sqlite3_finalize(st);
    return ok;
}

} // namespace Addressee
