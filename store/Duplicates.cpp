/*
 * Groups records that look alike and makes two of them one inside a single SQLite transaction. A
 * group from find can go through mergesOf, which plans a chain of merges into its oldest record,
 * and merge then carries the chain out. Planning and writing both compute the survivor with
 * mergedValues and must agree, because each merge is refused unless its two records equal what the
 * table holds at that point in the chain. Nothing is remembered between calls, so merge reads the
 * table afresh before it writes.
 */
#include "store/Duplicates.h"

#include "store/LookAlikeKeys.h"

#include "store/Database.h"
#include "store/Table.h"

#include <QHash>
#include <numeric>
#include <sqlite3.h>

namespace Duplicates {

namespace {


// The record's keys: what two look-alike records share.
QStringList keysOf(const Contact& c)
{
    // The leading letter keeps the two kinds of key apart, so a name and address can never match a
    // reading and telephone number by chance.
    QStringList keys;
    if (const QString k = LookAlikeKeys::nameAddress(c); !k.isEmpty())
        keys << QStringLiteral("n") + k;
    for (const QString& k : LookAlikeKeys::readingPhones(c))
        keys << QStringLiteral("r") + k;
    return keys;
}

// Kept out of keysOf because a shared e-mail joins records only when one of those sharing it has
// no name.
QString mailOf(const Contact& c)
{
    return LookAlikeKeys::mail(c[Contact::Email]);
}

} // namespace

// Rows are appended without clearing the list, and those read before a failure stay in it, so the
// list is complete only when this returns true.
bool readAll(Database& db, QList<Record>* records)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                               .arg(Table::quoted(Table::Name), Table::quoted(Table::IdField))
                               .toUtf8();
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Record r;
        r.id = sqlite3_column_int64(st, 0);
        for (int f = 0; f < Contact::FieldCount; ++f)
            r.contact.fields[f] =
                QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(st, Record::columnOf(f))),
                                  sqlite3_column_bytes(st, Record::columnOf(f)));
        records->append(std::move(r));
    }
    sqlite3_finalize(st);
    // An error partway also ends the loop; only SQLITE_DONE proves that the last row was reached
    // and the list is not a cut-off book.
    return rc == SQLITE_DONE;
}

bool find(Database& db, QList<QList<Record>>* groups)
{
    QList<Record> records;
    if (!readAll(db, &records))
        return false;
    // Records joined through any key they share.
    QList<qsizetype> parent(records.size());
    // A union-find forest over list positions: each record starts as its own root, and records
    // with the same root form one group.
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](qsizetype i) {
        // Each step also points the record at its grandparent, which keeps later walks short.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    const auto join = [&](qsizetype a, qsizetype b) { parent[root(a)] = root(b); };
    // Remembering the first holder of a key is enough, since joining is transitive: if A and B
    // share one key and B and C another, all three end up together.
    QHash<QString, qsizetype> firstWith;
    // Two named records with the same e-mail stay apart, but a nameless third one with it joins
    // them both.
    QHash<QString, QList<qsizetype>> byMail;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Contact& c = records[i].contact;
        for (const QString& k : keysOf(c)) {
            const auto it = firstWith.constFind(k);
            if (it == firstWith.cend())
                firstWith.insert(k, i);
            else
                join(i, *it);
        }
        if (const QString mail = mailOf(c); !mail.isEmpty())
            byMail[mail] << i;
    }
    // A record with no name is known by its e-mail.
    for (const QList<qsizetype>& same : std::as_const(byMail))
        for (qsizetype i : same)
            if (records[i].contact[Contact::Name].isEmpty())
                for (qsizetype j : same)
                    join(i, j);
    // The root need not be the group's first record: if record 2 shares keys with 0 and 1, the
    // root becomes 1. Numbering groups as their first member turns up keeps them in identifier
    // order.
    QHash<qsizetype, qsizetype> groupOf;
    QList<QList<Record>> all;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const qsizetype r = root(i);
        if (!groupOf.contains(r)) {
            groupOf.insert(r, all.size());
            all.append(QList<Record>());
        }
        all[groupOf[r]].append(records[i]);
    }
    groups->clear();
    for (QList<Record>& g : all)
        if (g.size() > 1)
            groups->append(std::move(g));
    return true;
}

Contact mergedValues(const Merge& m)
{
    Contact out = m.values;
    if (!m.keepLeftovers)
        return out;
    QStringList leftovers;
    // Collected before any spare field is filled, since filling one would change what the spare
    // values are compared with.
    for (int f = 0; f < Contact::FieldCount; ++f) {
        const QString& v = m.mergedAway.contact.fields[f];
        if (!v.isEmpty() && v != out.fields[f])
            leftovers << Contact::fieldName(Contact::Field(f)) + QStringLiteral("：") + v;
    }
    QList<Contact::Field> room;
    for (Contact::Field f : {Contact::Spare1, Contact::Spare2, Contact::Spare3})
        if (out[f].isEmpty())
            room << f;
    // Each into an empty spare field of its own; what does not fit goes into the last of them
    // (or after what 予備３ holds), none lost.
    if (room.isEmpty())
        room << Contact::Spare3;
    // With three leftovers and only the second and third spare fields empty, the first goes into
    // the second spare and the other two share the third, separated by ／.
    for (qsizetype i = 0; i < leftovers.size(); ++i) {
        QString& into = out[room[std::min(i, room.size() - 1)]];
        into += (into.isEmpty() ? QString() : QStringLiteral("／")) + leftovers[i];
    }
    return out;
}

bool merge(Database& db, const Merge& m, QString* error)
{
    return merge(db, QList<Merge>{m}, error);
}

bool merge(Database& db, const QList<Merge>& merges, QString* error)
{
    for (const Merge& m : merges)
        if (m.survivor.id == m.mergedAway.id || !m.survivor.id || !m.mergedAway.id) {
            *error = QStringLiteral("統合する二件を選んでください。");
            return false;
        }
    // The write lock is taken before the records are read, so no other connection can change them
    // between the check and the update.
    if (!db.exec("BEGIN IMMEDIATE", error))
        return false;
    const auto fail = [&](const QString& why) {
        *error = why;
        db.exec("ROLLBACK");
        return false;
    };
    // Every record still as it was shown: nothing typed elsewhere meanwhile is lost. A survivor
    // of several merges is shown to each as the one before left it.
    QList<Record> now;
    if (!readAll(db, &now))
        return fail(db.lastError());
    // Follows the table's contents as the merges proceed, so each one is checked against the
    // result of those before it.
    QHash<qint64, QStringList> current;
    for (const Record& r : now)
        current.insert(r.id, r.contact.fields);
    QString sql = QStringLiteral("UPDATE %1 SET ").arg(Table::quoted(Table::Name));
    for (int f = 0; f < Contact::FieldCount; ++f)
        sql += (f ? QStringLiteral(", ") : QString()) + Table::quoted(Table::fields()[Record::columnOf(f)]) +
               QStringLiteral(" = ?");
    sql += QStringLiteral(" WHERE %1 = ?").arg(Table::quoted(Table::IdField));
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        return fail(db.lastError());
    for (const Merge& m : merges) {
        for (const Record& shown : {m.survivor, m.mergedAway}) {
            const auto it = current.constFind(shown.id);
            if (it == current.cend() || *it != shown.contact.fields) {
                sqlite3_finalize(st);
                return fail(
                    QStringLiteral("ID %1 はほかで変更されたか削除されました。もう一度探してください。").arg(shown.id));
            }
        }
        const Contact values = mergedValues(m);
        // SQLITE_STATIC makes SQLite use these buffers without copying, so they must outlive the
        // step below.
        QByteArray utf8[Contact::FieldCount];
        for (int f = 0; f < Contact::FieldCount; ++f) {
            utf8[f] = values.fields[f].toUtf8();
            sqlite3_bind_text(st, f + 1, utf8[f].constData(), int(utf8[f].size()), SQLITE_STATIC);
        }
        sqlite3_bind_int64(st, Contact::FieldCount + 1, m.survivor.id);
        // An update that matches no row also ends in SQLITE_DONE; the check above is what ensures
        // the survivor exists.
        const bool updated = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        const QByteArray remove = QStringLiteral("DELETE FROM %1 WHERE %2 = %3")
                                      .arg(Table::quoted(Table::Name), Table::quoted(Table::IdField))
                                      .arg(m.mergedAway.id)
                                      .toUtf8();
        if (!updated || !db.exec(remove.constData(), error)) {
            const QString why = updated ? *error : db.lastError();
            sqlite3_finalize(st);
            return fail(why);
        }
        // Lets a later merge name this survivor with its new values, and refuses one that names
        // the deleted record.
        current.insert(m.survivor.id, values.fields);
        current.remove(m.mergedAway.id);
    }
    sqlite3_finalize(st);
    if (!db.exec("COMMIT", error)) {
        // A failed COMMIT can leave the transaction open, which would make the next BEGIN on this
        // connection fail.
        db.exec("ROLLBACK");
        return false;
    }
    return true;
}

QList<Merge> mergesOf(const QList<Record>& group, Keep keep, bool keepLeftovers)
{
    QList<Merge> out;
    if (group.size() < 2)
        return out;
    QList<Record> byAge = group;
    std::sort(byAge.begin(), byAge.end(), [](const Record& a, const Record& b) { return a.id < b.id; });
    Record survivor = byAge.first();
    for (qsizetype i = 1; i < byAge.size(); ++i) {
        Merge m{survivor, byAge[i], survivor.contact, keepLeftovers};
        // For values empty, A and B in order of identifier, Oldest ends with A and Newest with B;
        // an empty value never replaces anything.
        for (int f = 0; f < Contact::FieldCount; ++f) {
            const QString& theirs = byAge[i].contact.fields[f];
            if (!theirs.isEmpty() && (keep == Newest || m.values.fields[f].isEmpty()))
                m.values.fields[f] = theirs;
        }
        // The next merge must show the survivor exactly as this one writes it, leftovers included,
        // or merge would refuse the chain.
        survivor.contact = mergedValues(m);
        out << m;
    }
    return out;
}

QString describe(const Record& r)
{
    const Contact& c = r.contact;
    QStringList parts{QStringLiteral("ID %1").arg(r.id),
                      c[Contact::Name].isEmpty() ? QStringLiteral("（氏名なし）") : c[Contact::Name]};
    for (Contact::Field f : {Contact::Reading, Contact::Address, Contact::Email})
        if (!c[f].isEmpty())
            parts << c[f];
    return parts.join(QStringLiteral("  "));
}

} // namespace Duplicates
