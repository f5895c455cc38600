/*
 * Finds the records without a reading, and later writes readings for them. missing() asks `read`
 * for a reading of each name and returns suggestions; write() takes such a list back and updates
 * the rows in one transaction, checking again that each still fits. emptyReading() gives both
 * statements the same test of an empty field.
 */
#include "store/ReadingFill.h"

#include "store/Database.h"
#include "store/Table.h"

#include <sqlite3.h>

namespace ReadingFill {

namespace {

QString text(sqlite3_stmt* st, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                             sqlite3_column_bytes(st, column));
}

QString engineError(Database& db)
{
    return QString::fromUtf8(sqlite3_errmsg(db.handle()));
}

// シメイ as empty: NULL, '' or blanks alone (half- or full-width).
QString emptyReading()
{
    return QStringLiteral("TRIM(COALESCE(%1, ''), ' 　') = ''").arg(Table::quoted(Table::fields()[1]));
}

} // namespace

bool missing(Database& db, const std::function<QString(const QString&)>& read, QList<Suggestion>* out, QString* error)
{
    out->clear();
    const QString& name = Table::fields()[2];
    const QByteArray sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 AND TRIM(COALESCE(%2, '')) <> '' ORDER BY %1")
                               .arg(Table::quoted(Table::IdField), Table::quoted(name), Table::quoted(Table::Name),
                                    emptyReading())
                               .toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        if (error)
            *error = engineError(db);
        return false;
    }
    int rc;
    // The loop ends at the last row and on a failure alike; `rc` tells them apart below. After a
    // failure `out` keeps the rows read so far.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Suggestion s;
        s.id = sqlite3_column_int64(st, 0);
        s.name = text(st, 1);
        s.reading = read(s.name);
        *out << s;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = engineError(db);
        return false;
    }
    return true;
}

int write(Database& db, const QList<Suggestion>& suggestions, QString* error)
{
    if (!db.exec("BEGIN IMMEDIATE", error))
        return -1;
    // The identifier finds the row, and the other two conditions skip it when its reading has been
    // filled or its name changed since missing() read it.
    const QByteArray sql = QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2 AND %4 AND %5 = ?3")
                               .arg(Table::quoted(Table::Name), Table::quoted(Table::fields()[1]),
                                    Table::quoted(Table::IdField), emptyReading(), Table::quoted(Table::fields()[2]))
                               .toUtf8();
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr) == SQLITE_OK;
    int written = 0;
    for (const Suggestion& s : suggestions) {
        if (!ok)
            break;
        if (s.reading.isEmpty())
            continue;
        const QByteArray reading = s.reading.toUtf8(), name = s.name.toUtf8();
        sqlite3_bind_text(st, 1, reading.constData(), int(reading.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, s.id);
        sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        // An update that matched no row adds 0, so skipped records are not counted.
        written += sqlite3_changes(db.handle());
        sqlite3_reset(st);
    }
    // Taken before ROLLBACK, whose own outcome would replace the engine's message.
    if (!ok && error)
        *error = engineError(db);
    sqlite3_finalize(st);
    // A failed COMMIT is rolled back as well, and the count is returned only once the rows are
    // stored.
    if (!ok || !db.exec("COMMIT", error)) {
        db.exec("ROLLBACK");
        return -1;
    }
    return written;
}

} // namespace ReadingFill
