#include "store/BookExchange.h"

#include "store/Connect.h"
#include "store/Database.h"
#include "store/Table.h"

#include <QHash>
#include <QIODevice>
#include <sqlite3.h>

namespace BookExchange {

namespace {

Contact contactOf(const QStringList& row)
{
    Contact c;
    for (int f = 0; f < Contact::FieldCount; ++f)
        c.fields[f] = row.value(f + 1);
    return c;
}

QString nameAddress(const Contact& c)
{
    return c[Contact::Name] + QChar(0) + c[Contact::Address];
}

QStringList readingPhones(const Contact& c)
{
    QStringList keys;
    if (c[Contact::Reading].isEmpty())
        return keys;
    for (Contact::Field f : {Contact::HomeTel, Contact::Mobile, Contact::WorkTel})
        if (!c[f].isEmpty())
            keys << c[Contact::Reading] + QChar(0) + c[f];
    return keys;
}

} // namespace

Statement selection(const QString& key1, const QString& key2, bool byReading)
{
    return Statements::sort(Statements::search(QString(), key1, key2),
                            byReading ? QStringLiteral("シメイ") : Table::IdField);
}

ExportOutcome write(const QString& bookPath, const QString& password, const Statement& select,
                    const Exchange::Writer& writer, QIODevice& out, const std::function<bool(int, int)>& progress)
{
    ExportOutcome o;
    Database::Failure why;
    const auto db = Database::open(bookPath, password, Database::Shared, &why);
    if (!db)
        return o;
    // One statement read to its end: the rows in order, without a lookup per row. It holds the
    // book for as long as it runs, as any one statement does.
    sqlite3_stmt* st = nullptr;
    QString text = select.text;
    const QByteArray sql = text.toUtf8();
    if (sqlite3_prepare_v2(db->handle(), sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        return o;
    for (int i = 0; i < select.params.size(); ++i) {
        const QByteArray v = select.params[i].toUtf8();
        sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    auto finish = [&](ExportOutcome::Kind k) {
        sqlite3_finalize(st);
        o.kind = k;
        return o;
    };
    if (out.write(writer.begin()) < 0)
        return finish(ExportOutcome::Failed);
    Contact c;
    QByteArray bytes;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (progress && !progress(o.records, -1))
            return finish(ExportOutcome::Cancelled);
        for (int f = 0; f < Contact::FieldCount; ++f)
            c.fields[f] = QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(st, f + 1)),
                                            sqlite3_column_bytes(st, f + 1));
        if (!writer.add(c, sqlite3_column_int64(st, 0), o.records + 1, &bytes, &o.refused))
            return finish(ExportOutcome::Refused);
        if (out.write(bytes) != bytes.size())
            return finish(ExportOutcome::Failed);
        ++o.records;
    }
    return finish(rc == SQLITE_DONE ? ExportOutcome::Exported : ExportOutcome::Failed);
}

QList<qint64> lookAlikes(Database& db, const QList<Contact>& contacts)
{
    QHash<QString, qint64> byNameAddress, byReadingPhone;
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QStringLiteral("SELECT * FROM %1").arg(Table::quoted(Table::Name)).toUtf8();
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
        QStringList row;
        while (sqlite3_step(st) == SQLITE_ROW) {
            row.clear();
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                         sqlite3_column_bytes(st, c));
            const Contact existing = contactOf(row);
            const qint64 id = row.value(0).toLongLong();
            if (!existing[Contact::Name].isEmpty())
                byNameAddress.insert(nameAddress(existing), id);
            for (const QString& k : readingPhones(existing))
                byReadingPhone.insert(k, id);
        }
    }
    sqlite3_finalize(st);
    QList<qint64> out;
    for (const Contact& c : contacts) {
        qint64 id = c[Contact::Name].isEmpty() ? 0 : byNameAddress.value(nameAddress(c));
        for (const QString& k : readingPhones(c))
            if (!id)
                id = byReadingPhone.value(k);
        out << id;
    }
    return out;
}

ImportOutcome add(Database& db, const QList<Contact>& contacts, const QList<bool>& take,
                  const std::function<bool(int)>& progress)
{
    ImportOutcome o;
    QString sql = QStringLiteral("INSERT INTO %1 (").arg(Table::quoted(Table::Name));
    for (int f = 0; f < Contact::FieldCount; ++f)
        sql += (f ? QStringLiteral(", ") : QString()) + Table::quoted(Table::fields()[f + 1]);
    sql += QStringLiteral(") VALUES (?") + QStringLiteral(", ?").repeated(Contact::FieldCount - 1) + QLatin1Char(')');
    if (!db.exec("BEGIN IMMEDIATE", &o.error))
        return o;
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db.handle(), sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK;
    for (qsizetype i = 0; ok && i < contacts.size(); ++i) {
        if (progress && !progress(int(i))) {
            o.cancelled = true;
            ok = false;
            break;
        }
        if (!take.value(i, true))
            continue;
        for (int f = 0; f < Contact::FieldCount; ++f) {
            const QByteArray v = contacts[i].fields[f].toUtf8();
            sqlite3_bind_text(st, f + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        if (ok)
            ++o.added;
    }
    if (!ok && !o.cancelled)
        o.error = db.lastError();
    sqlite3_finalize(st);
    if (ok && db.exec("COMMIT", &o.error))
        return o;
    db.exec("ROLLBACK");
    o.added = 0;
    return o;
}

} // namespace BookExchange
