/*
 * Turns an old Jet file into a new SQLite book in three stages: JetReader reads the rows,
 * LegacyMapping fits them to the book's fields, and write() stores them in a temporary file.
 * sameRecords() then reads that file back against the same mapped records, and only a file that
 * passes every check replaces the target. probe() runs the same read without writing anything, and
 * keptName() only chooses a name for the old file.
 */
#include "legacy/LegacyConverter.h"

#include "base/FileOps.h"
#include "legacy/JetHeader.h"
#include "legacy/LegacyMapping.h"
#include "store/BookCopy.h"
#include "store/Table.h"

#include <QFile>
#include <sqlite3.h>

namespace LegacyConverter {

namespace {

bool write(const QString& path, const QString& password, const LegacyMapping::Mapped& m, QString* error)
{
    sqlite3* db = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so the file must already exist.
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok && !password.isEmpty()) {
        const QByteArray k = password.toUtf8();
        // The key has to be given before the first statement touches the database.
        ok = sqlite3_key(db, k.constData(), int(k.size())) == SQLITE_OK;
    }
    // Table and rows share one transaction, so a failure on the way leaves nothing committed.
    ok = ok &&
         sqlite3_exec(db, ("BEGIN;" + Table::createSql()).toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    QString sql = QStringLiteral("INSERT INTO %1 VALUES (?").arg(Table::quoted(Table::Name));
    sql += QStringLiteral(", ?").repeated(Table::fields().size() - 1) + QLatin1Char(')');
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK;
    for (const LegacyMapping::Record& r : m.records) {
        if (!ok)
            break;
        sqlite3_bind_int64(st, 1, r.id);
        // SQL parameters count from 1 and the identifier takes the first, so field 0 is bound as
        // parameter 2.
        for (qsizetype f = 0; f < r.fields.size(); ++f) {
            if (r.fields[f].null) {
                sqlite3_bind_null(st, int(f + 2));
                continue;
            }
            const QByteArray v = r.fields[f].text.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes: v is gone before the statement is
            // stepped.
            sqlite3_bind_text(st, int(f + 2), v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The message belongs to the connection, so it is taken before the close.
    if (!ok)
        *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return ok;
}

// Reads the new file back and compares every record with what the old one held.
bool sameRecords(const QString& path, const QString& password, const LegacyMapping::Mapped& m)
{
    sqlite3* db = BookCopy::openReadOnly(path, password);
    if (!db)
        return false;
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(Table::quoted(Table::Name)).toUtf8();
    bool same = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK;
    QList<LegacyMapping::Record> expected = m.records;
    // The query returns rows by identifier, while the mapped ones keep the old file's order:
    // identifiers 5, none, 3 are mapped to 5, 6, 3 and must be compared as 3, 5, 6.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    qsizetype i = 0;
    while (same && sqlite3_step(st) == SQLITE_ROW) {
        if (i >= expected.size() || sqlite3_column_int64(st, 0) != expected[i].id) {
            same = false;
            break;
        }
        for (qsizetype f = 0; f < expected[i].fields.size() && same; ++f) {
            const MdbSource::Value& v = expected[i].fields[f];
            const int col = int(f + 1);
            // The column type is compared as well as the text, since a NULL read as text would
            // pass for an empty value.
            same = v.null ? sqlite3_column_type(st, col) == SQLITE_NULL
                          : sqlite3_column_type(st, col) == SQLITE_TEXT &&
                                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                                                  sqlite3_column_bytes(st, col)) == v.text;
        }
        ++i;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // A table with too few rows ends the loop early without a mismatch; only the count shows it.
    return same && i == expected.size();
}

} // namespace

// The header check comes first, so a file that is not Jet never reaches the reader. In that case
// why and where are left untouched, and the returned kind must be looked at before them.
Kind probe(const QString& path, JetReader::Outcome* why, QString* where)
{
    if (!JetHeader::read(path).valid)
        return NotJetFile;
    // The whole table is read, not only the catalog, so that a file that cannot be converted is
    // never offered.
    const JetReader::Result r = JetReader::read(path, Table::Name);
    if (why)
        *why = r.outcome;
    if (where)
        *where = r.where;
    return r.outcome == JetReader::Read ? Convertible : UnreadableJet;
}

QString keptName(const QString& backDir, const QString& jetPath)
{
    QFile jet(jetPath);
    const QByteArray bytes = jet.open(QIODevice::ReadOnly) ? jet.readAll() : QByteArray();
    // A name is taken if it is free or its file already holds the same bytes. If NDATA-jet.mdb
    // exists with other contents, NDATA-jet-2.mdb is tried next.
    for (int n = 1;; ++n) {
        const QString name =
            backDir + (n == 1 ? QStringLiteral("/NDATA-jet.mdb") : QStringLiteral("/NDATA-jet-%1.mdb").arg(n));
        QFile kept(name);
        if (!kept.exists() || (kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes))
            return name;
    }
}

// Header, password and rows are checked before any file is created. The report's lists may be
// filled even when the result is Failed; its record count is set only on success.
Outcome convert(const QString& jetPath, const QString& target, const QString& typedPassword, Report* report,
                QString* error)
{
    const JetHeader header = JetHeader::read(jetPath);
    if (!header.valid) {
        *error = QStringLiteral("not a Jet database");
        return NotJet;
    }
    if (!header.passwordIs(typedPassword)) {
        *error = QStringLiteral("wrong password");
        return WrongPassword;
    }
    const QString table = Table::Name;
    const JetReader::Result read = JetReader::read(jetPath, table);
    if (read.outcome != JetReader::Read) {
        *error = JetReader::reason(read.outcome, read.where);
        if (!read.detail.isEmpty())
            *error += QStringLiteral(": ") + read.detail;
        return Unreadable;
    }
    for (const QString& t : read.tables)
        if (t != table)
            report->unknownTables << t;
    const LegacyMapping::Mapped mapped = LegacyMapping::map(read.columns, read.rows);
    report->unknownColumns = mapped.unknownColumns;

    const QString real = FileOps::realPath(target);
    const QString temp = BookCopy::tempBeside(real, QStringLiteral("conv"));
    if (temp.isEmpty()) {
        *error = QStringLiteral("cannot create the new file");
        return Failed;
    }
    const QString password = header.password;
    // The order matters: each step runs only if those before it held, and replace comes last. The
    // plainHeader comparison requires a readable header exactly when there is no password, which
    // shows whether the key took effect.
    const bool done = write(temp, password, mapped, error) && BookCopy::intact(temp, password) &&
                      BookCopy::plainHeader(temp) == password.isEmpty() && sameRecords(temp, password, mapped) &&
                      FileOps::replace(temp, real);
    if (!done) {
        QFile::remove(temp);
        // Only write() is handed error here, so a failed check or replace would otherwise give no
        // reason.
        if (error->isEmpty())
            *error = QStringLiteral("the new file does not check out");
        return Failed;
    }
    report->records = int(mapped.records.size());
    return Converted;
}

} // namespace LegacyConverter
