#include "sync/SyncStore.h"

#include "store/Addressee.h"
#include "store/Database.h"
#include "store/Table.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QVariant>
#include <sqlite3.h>

namespace {

QString text(sqlite3_stmt* st, int column)
{
    return QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(st, column)),
                             sqlite3_column_bytes(st, column));
}

QByteArray bytes(sqlite3_stmt* st, int column)
{
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, column)), sqlite3_column_bytes(st, column));
}

Contact contactOf(sqlite3_stmt* st, int firstColumn)
{
    Contact c;
    for (int f = 0; f < Contact::FieldCount; ++f)
        c.fields[f] = text(st, firstColumn + f);
    return c;
}

const QString& records()
{
    static const QString t = Table::quoted(Table::Name);
    return t;
}

const QString& idField()
{
    static const QString i = Table::quoted(Table::IdField);
    return i;
}

QString fieldList()
{
    QStringList f;
    for (int i = 1; i <= Contact::FieldCount; ++i)
        f << Table::quoted(Table::fields()[i]);
    return f.join(QStringLiteral(", "));
}

} // namespace

SyncStore::SyncStore(Database& db) : m_db(db) {}

bool SyncStore::run(const QString& sql, const QList<QVariant>& values, const std::function<void(sqlite3_stmt*)>& row)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray s = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db.handle(), s.constData(), int(s.size()), &st, nullptr) != SQLITE_OK)
        return false;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(st, i + 1, v.toLongLong());
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else {
            const QByteArray t = v.toString().toUtf8();
            sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (row)
            row(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

bool SyncStore::ready()
{
    return run(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_cards (record INTEGER PRIMARY KEY, href TEXT UNIQUE "
                              "NOT NULL, uid BLOB, etag BLOB, card BLOB, hash BLOB)")) &&
           run(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_collection (url TEXT NOT NULL, token BLOB)")) &&
           run(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_conflicts (number INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "record INTEGER, field INTEGER, local TEXT, server TEXT, at TEXT)"));
}

bool SyncStore::collection(const QString& url, QByteArray* token)
{
    QString stored;
    token->clear();
    if (!run(QStringLiteral("SELECT url, token FROM sync_collection"), {}, [&](sqlite3_stmt* st) {
            stored = text(st, 0);
            *token = bytes(st, 1);
        }))
        return false;
    if (stored == url)
        return true;
    // Another collection: what is linked belongs to the old one.
    token->clear();
    return run(QStringLiteral("DELETE FROM sync_cards")) && run(QStringLiteral("DELETE FROM sync_collection")) &&
           run(QStringLiteral("INSERT INTO sync_collection (url, token) VALUES (?, ?)"), {url, QByteArray()});
}

bool SyncStore::saveToken(const QString& url, const QByteArray& token)
{
    return run(QStringLiteral("UPDATE sync_collection SET token = ? WHERE url = ?"), {token, url});
}

bool SyncStore::links(QList<Link>* out)
{
    return run(QStringLiteral("SELECT record, href, uid, etag, hash FROM sync_cards"), {}, [&](sqlite3_stmt* st) {
        out->append(Link{sqlite3_column_int64(st, 0), text(st, 1), bytes(st, 2), bytes(st, 3), {}, bytes(st, 4)});
    });
}

bool SyncStore::link(const QString& href, Link* out)
{
    bool found = false;
    const bool ok =
        run(QStringLiteral("SELECT record, href, uid, etag, card, hash FROM sync_cards WHERE href = ?"), {href},
            [&](sqlite3_stmt* st) {
                *out = Link{
                    sqlite3_column_int64(st, 0), text(st, 1), bytes(st, 2), bytes(st, 3), bytes(st, 4), bytes(st, 5)};
                found = true;
            });
    return ok && found;
}

bool SyncStore::saveLink(const Link& l)
{
    return run(QStringLiteral("INSERT OR REPLACE INTO sync_cards (record, href, uid, etag, card, hash) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {l.id, l.href, l.uid, l.etag, l.card, l.hash});
}

bool SyncStore::dropLink(qint64 id)
{
    return run(QStringLiteral("DELETE FROM sync_cards WHERE record = ?"), {id});
}

const QHash<qint64, Addressee::Details>& SyncStore::details()
{
    if (!m_detailsLoaded) {
        m_details = Addressee::load(m_db);
        m_detailsLoaded = true;
    }
    return m_details;
}

bool SyncStore::writeDetails(qint64 id, const Addressee::Details& d)
{
    if (details().value(id) == d)
        return true;
    QString ignored;
    if (!Addressee::saveWithin(m_db, {{id, d}}, &ignored))
        return false;
    if (d.isEmpty())
        m_details.remove(id);
    else
        m_details.insert(id, d);
    return true;
}

bool SyncStore::record(qint64 id, Contact* c, bool* found)
{
    *found = false;
    return run(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(fieldList(), records(), idField()), {id},
               [&](sqlite3_stmt* st) {
                   *c = contactOf(st, 0);
                   c->details = details().value(id);
                   *found = true;
               });
}

bool SyncStore::eachRecord(const std::function<void(qint64, const Contact&)>& take)
{
    details();
    return run(QStringLiteral("SELECT %1, %2 FROM %3").arg(idField(), fieldList(), records()), {},
               [&](sqlite3_stmt* st) {
                   const qint64 id = sqlite3_column_int64(st, 0);
                   Contact c = contactOf(st, 1);
                   c.details = m_details.value(id);
                   take(id, c);
               });
}

bool SyncStore::writeRecord(qint64 id, const Contact& c)
{
    QList<QVariant> values{id};
    for (const QString& v : c.fields)
        values << v;
    QStringList marks(Contact::FieldCount + 1, QStringLiteral("?"));
    return run(QStringLiteral("INSERT OR REPLACE INTO %1 (%2, %3) VALUES (%4)")
                   .arg(records(), idField(), fieldList(), marks.join(QStringLiteral(", "))),
               values) &&
           writeDetails(id, c.details);
}

qint64 SyncStore::addRecord(const Contact& c)
{
    QList<QVariant> values;
    for (const QString& v : c.fields)
        values << v;
    QStringList marks(Contact::FieldCount, QStringLiteral("?"));
    if (!run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(records(), fieldList(), marks.join(QStringLiteral(", "))),
             values))
        return 0;
    const qint64 id = sqlite3_last_insert_rowid(m_db.handle());
    return writeDetails(id, c.details) ? id : 0;
}

bool SyncStore::deleteRecord(qint64 id)
{
    return run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(records(), idField()), {id});
}

qint64 SyncStore::recordOfUid(const QString& uid)
{
    qint64 id = 0;
    // A book that never had an import has no such table: no record then.
    run(QStringLiteral("SELECT record FROM exchange_uids WHERE uid = ?"), {uid},
        [&](sqlite3_stmt* st) { id = sqlite3_column_int64(st, 0); });
    return id;
}

QByteArray SyncStore::uidOf(qint64 record)
{
    QByteArray uid;
    run(QStringLiteral("SELECT uid FROM exchange_uids WHERE record = ?"), {record}, [&](sqlite3_stmt* st) {
        uid = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
    });
    return uid;
}

qint64 SyncStore::recordCount()
{
    qint64 n = 0;
    run(QStringLiteral("SELECT count(*) FROM %1").arg(records()), {},
        [&](sqlite3_stmt* st) { n = sqlite3_column_int64(st, 0); });
    return n;
}

bool SyncStore::addConflict(qint64 id, int field, const QString& local, const QString& server)
{
    return run(QStringLiteral("INSERT INTO sync_conflicts (record, field, local, server, at) VALUES (?, ?, ?, ?, ?)"),
               {id, field, local, server, QDateTime::currentDateTime().toString(Qt::ISODate)});
}

bool SyncStore::conflicts(QList<Conflict>* out)
{
    return run(QStringLiteral("SELECT number, record, field, local, server, at FROM sync_conflicts ORDER BY number"),
               {}, [&](sqlite3_stmt* st) {
                   out->append(Conflict{sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1),
                                        sqlite3_column_int(st, 2), text(st, 3), text(st, 4), text(st, 5)});
               });
}

bool SyncStore::restore(qint64 number)
{
    Conflict c;
    bool found = false;
    if (!run(QStringLiteral("SELECT record, field, local FROM sync_conflicts WHERE number = ?"), {number},
             [&](sqlite3_stmt* st) {
                 c = Conflict{number, sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1), text(st, 2), {}, {}};
                 found = true;
             }) ||
        !found || c.field < 0 || c.field >= Contact::FieldCount)
        return false;
    if (!begin())
        return false;
    const QString field = Table::quoted(Table::fields()[c.field + 1]);
    if (!run(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(records(), field, idField()), {c.local, c.id}) ||
        !run(QStringLiteral("DELETE FROM sync_conflicts WHERE number = ?"), {number})) {
        rollback();
        return false;
    }
    return commit();
}

bool SyncStore::begin()
{
    return run(QStringLiteral("BEGIN IMMEDIATE"));
}

bool SyncStore::commit()
{
    return run(QStringLiteral("COMMIT"));
}

void SyncStore::rollback()
{
    run(QStringLiteral("ROLLBACK"));
}

QString SyncStore::error() const
{
    return m_db.lastError();
}

QByteArray SyncStore::hashOf(const Contact& c)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& v : c.fields) {
        h.addData(v.toUtf8());
        h.addData(QByteArrayView("\x1f", 1));
    }
    // Only where there are any, so that a record without them hashes as it always did.
    if (const Addressee::Details& d = c.details; !d.isEmpty()) {
        QStringList parts{d.company, d.companyReading, d.departments.join(QLatin1Char('\n')), d.title,
                          d.companyAddress ? QStringLiteral("1") : QStringLiteral("0")};
        for (const Addressee::Member& m : d.household)
            parts << m.given << m.family << m.honorific;
        h.addData(QByteArrayView("\x1e", 1));
        h.addData(parts.join(QChar(0x1f)).toUtf8());
    }
    return h.result().toHex();
}
