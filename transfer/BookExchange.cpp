/*
 * Exports a book's records to a device and imports contacts into a book, with SQLite in between.
 * selection builds the statement that readAll turns into records and write turns into cards; write
 * steps it on one thread while the cards are formatted on another. LookAlikes indexes the records
 * already in a book, so that an incoming contact can be matched to one of them. Importer holds a
 * single transaction open from its constructor to commit, and its destructor rolls back whatever
 * was not committed. UIDs tie the two directions together: an export writes them and an import
 * stores and compares them.
 */
#include "transfer/BookExchange.h"

#include "postal/PostalData.h"

#include "store/Addressee.h"
#include "store/Connect.h"
#include "store/Database.h"
#include "store/ExchangeUids.h"
#include "store/LookAlikeKeys.h"
#include "store/PrintMarks.h"
#include "store/Table.h"

#include "exchange/Handover.h"

#include <QHash>
#include <QIODevice>
#include <QStringEncoder>
#include <sqlite3.h>

namespace BookExchange {

namespace {

// Rows of the export's statement, copied out of it: their bytes one after another, each row's
// identifier and where each of its fields begins and ends.
struct RowBatch {
    // Rows gathered before a batch is handed over; 600 rows travel as batches of 256, 256 and 88.
    static constexpr size_t kRows = 256;
    QByteArray bytes;
    std::vector<qint64> ids;
    std::vector<qsizetype> bounds; // FieldCount + 1 for each row

    // Call it while st stands on a row: column 0 is taken as the identifier and the fields are
    // found through Record::columnOf. SQLite's pointers last only until the next step, hence the
    // copy.
    void add(sqlite3_stmt* st)
    {
        ids.push_back(sqlite3_column_int64(st, 0));
        for (int f = 0; f < Contact::FieldCount; ++f) {
            // Fields holding "ab", NULL and "c" in a first row give the bounds 0, 2, 2, 3: each
            // start is also the end of the field before, and a NULL becomes an empty range.
            bounds.push_back(bytes.size());
            const void* v = sqlite3_column_blob(st, Record::columnOf(f));
            if (v)
                bytes.append(static_cast<const char*>(v), sqlite3_column_bytes(st, Record::columnOf(f)));
        }
        // The closing bound of the row. Without it the last field would have no end and fill's
        // stride of FieldCount + 1 would be off for every later row.
        bounds.push_back(bytes.size());
    }
    // Points c's fields into bytes without copying, so c is good only while this batch is neither
    // changed nor destroyed.
    void fill(size_t row, ContactBytes* c) const
    {
        const qsizetype* b = bounds.data() + row * (Contact::FieldCount + 1);
        for (int f = 0; f < Contact::FieldCount; ++f)
            c->fields[f] = QByteArrayView(bytes.constData() + b[f], b[f + 1] - b[f]);
    }
    void clear()
    {
        // resize(0) rather than clear(), which would give up the allocation the next batch can
        // fill again.
        bytes.resize(0);
        ids.clear();
        bounds.clear();
    }
};

} // namespace

namespace {
// The one list behind both orderNames and orderNamed, so a name that is offered is also
// understood.
const std::pair<const char*, Order> kOrders[] = {{"reading", ByReading}, {"id", ById}, {"postal", ByPostal}};
}

QStringList orderNames()
{
    QStringList names;
    for (const auto& named : kOrders)
        names << QLatin1String(named.first);
    return names;
}

// Matches the name exactly, case included. When nothing matches, *order is left as it was.
bool orderNamed(const QString& name, Order* order)
{
    for (const auto& [n, o] : kOrders)
        if (name == QLatin1String(n)) {
            *order = o;
            return true;
        }
    return false;
}

// ByReading leaves the switch for the last return, which also serves any value the switch doesn't
// name.
Statement selection(const QString& key1, const QString& key2, Order order)
{
    switch (order) {
    case ById:
        return Statements::sort(Statements::search(QString(), key1, key2), Table::IdField);
    case ByPostal:
        return Statements::byPostal(key1, key2);
    case ByReading:
        break;
    }
    return Statements::byReading(key1, key2);
}

// Appends to records without emptying it first. When stepping fails midway the result is false,
// but the rows read until then stay in the list.
bool readAll(Database& db, const Statement& select, QList<Record>* records)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = select.text.toUtf8();
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        return false;
    for (int i = 0; i < select.params.size(); ++i) {
        const QByteArray v = select.params[i].toUtf8();
        // Parameters count from 1 in SQLite. v ends with this pass of the loop, so
        // SQLITE_TRANSIENT has SQLite take its own copy.
        sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                     sqlite3_column_bytes(st, c));
        records->append(Record::fromRow(row));
    }
    sqlite3_finalize(st);
    // The loop also ends on an error; only SQLITE_DONE means that the rows were read to the end.
    return rc == SQLITE_DONE;
}

ExportOutcome write(const QString& bookPath, const QString& password, const Statement& select,
                    const Exchange::Writer& writer, QIODevice& out, const std::function<bool(int, int)>& progress)
{
    ExportOutcome o;
    Database::Failure why;
    const auto db = Database::open(bookPath, password, Database::Shared, &why);
    if (!db)
        return o;
    // Each card with its record's UID, the same at every export: a phone or server given the
    // file twice knows the cards again.
    const QHash<qint64, QByteArray> uids =
        writer.writesUids() ? ExchangeUids::assign(*db) : QHash<qint64, QByteArray>();
    // The side data is loaded whole before the statement starts, since the connection then belongs
    // to the stepping thread. Each card finds its part by record identifier.
    const auto splits = ExchangeUids::nameSplits(*db);
    const QHash<qint64, Addressee::Details> details = Addressee::load(*db);
    const QHash<qint64, PrintMarks::Mark> marks = PrintMarks::load(*db);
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
    // The way out once the statement is prepared: it finalizes the statement and collects what the
    // writer left out. It may run only when the stepping is over.
    auto finish = [&](ExportOutcome::Kind k) {
        sqlite3_finalize(st);
        o.kind = k;
        o.leftOut = writer.leftOut();
        return o;
    };
    if (out.write(writer.begin()) < 0)
        return finish(ExportOutcome::Failed);
    // Reading the rows takes about as long as writing the cards: the statement is stepped on a
    // thread of its own (nothing else uses the connection meanwhile), the rows' bytes copied
    // into batches, and each card written here from them, the file in large pieces.
    QByteArray record, pending;
    // A short write counts as a failure. truncate(0) empties the buffer for the next piece in
    // either case.
    auto flush = [&] {
        const bool ok = out.write(pending) == pending.size();
        pending.truncate(0);
        return ok;
    };
    // Set by the stepping and read only after handOver has returned, to tell a full read from a
    // broken one.
    int rc = SQLITE_DONE;
    ExportOutcome::Kind stopped = ExportOutcome::Exported;
    handOver<RowBatch>(
        [&](Handover<RowBatch>& handover) {
            RowBatch rows;
            for (;;) {
                rc = sqlite3_step(st);
                if (rc == SQLITE_ROW) {
                    rows.add(st);
                    if (rows.ids.size() < RowBatch::kRows)
                        continue;
                }
                // Reached with a full batch, or with the remainder once the rows end or a step
                // fails. With exactly 512 rows the last pass finds nothing gathered and puts no
                // empty batch.
                if (!rows.ids.empty()) {
                    // The batch is moved away and rows takes what put gives back, so it has to be
                    // cleared before the next row is added. A false from put ends the reading
                    // early.
                    if (!handover.put(std::move(rows), &rows))
                        return;
                    rows.clear();
                }
                if (rc != SQLITE_ROW)
                    return;
            }
        },
        [&](const RowBatch& rows) {
            // One ContactBytes serves every row of the batch, so each optional part below is set
            // even when there is nothing to set: otherwise a card would carry the name split or
            // marks of the record before it.
            ContactBytes c;
            for (size_t r = 0; r < rows.ids.size(); ++r) {
                // Asked before each row, blank ones included, with the number of cards written so
                // far. Cancelling leaves the cards still in pending unwritten.
                if (progress && !progress(o.records, -1)) {
                    stopped = ExportOutcome::Cancelled;
                    return false;
                }
                rows.fill(r, &c);
                const auto split = splits.find(rows.ids[r]);
                c.family = split == splits.end() ? QByteArrayView() : QByteArrayView(split->first);
                c.given = split == splits.end() ? QByteArrayView() : QByteArrayView(split->second);
                const auto kept = details.find(rows.ids[r]);
                c.details = kept == details.end() ? nullptr : &*kept;
                const auto mark = marks.find(rows.ids[r]);
                c.marks = mark == marks.end() ? nullptr : &*mark;
                // A record left blank (追加 and nothing typed) is no contact for anyone.
                if (c.isEmpty()) {
                    ++o.blank;
                    continue;
                }
                // Cards are numbered from 1 without the blank records: if the second of three rows
                // is blank, the third row is card 2.
                if (!writer.add(c, rows.ids[r], o.records + 1, &record, &o.refused, uids.value(rows.ids[r]))) {
                    // The cards before the refused one are complete, so they are still sent to the
                    // device.
                    flush();
                    stopped = ExportOutcome::Refused;
                    return false;
                }
                pending += record;
                // Pieces of 64 KiB or slightly more: the size is checked after a whole card has
                // been appended.
                if (pending.size() >= (1 << 16) && !flush()) {
                    stopped = ExportOutcome::Failed;
                    return false;
                }
                ++o.records;
            }
            return true;
        });
    if (stopped != ExportOutcome::Exported)
        return finish(stopped);
    if (!flush())
        return finish(ExportOutcome::Failed);
    // A step that failed still let the rows before it be written, so the outcome depends on how
    // the reading ended.
    return finish(rc == SQLITE_DONE ? ExportOutcome::Exported : ExportOutcome::Failed);
}

// Reads the whole table once to build the indexes, so that each later call of of() is a few hash
// lookups and no query.
LookAlikes::LookAlikes(Database& db)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QStringLiteral("SELECT * FROM %1").arg(Table::quoted(Table::Name)).toUtf8();
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
        QStringList row;
        while (sqlite3_step(st) == SQLITE_ROW) {
            row.clear();
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                         sqlite3_column_bytes(st, c));
            const Record r = Record::fromRow(row);
            add(r.id, r.contact);
        }
    }
    sqlite3_finalize(st);
    m_byUid = ExchangeUids::recordsByUid(db);
}

// Enters one record under each key it yields. Empty keys are skipped, or records lacking the same
// data would all look alike.
void LookAlikes::add(qint64 id, const Contact& existing)
{
    if (const QString k = LookAlikeKeys::nameAddress(existing); !k.isEmpty())
        m_byNameAddress.insert(k, id);
    for (const QString& k : LookAlikeKeys::readingPhones(existing))
        m_byReadingPhone.insert(k, id);
    if (const QString mail = LookAlikeKeys::mail(existing[Contact::Email]); !mail.isEmpty())
        m_byEmail.insert(mail, id);
}

// Tries the surest sign first: the UID, then name and address, then reading and phone. Returns the
// record's identifier, or 0 when nothing matches.
qint64 LookAlikes::of(const Contact& c) const
{
    if (m_byNameAddress.isEmpty() && m_byReadingPhone.isEmpty() && m_byEmail.isEmpty()) // an empty book
        return 0;
    if (const qint64 byUid = c.uid.isEmpty() ? 0 : m_byUid.value(c.uid.toUtf8()))
        return byUid;
    const QString byName = LookAlikeKeys::nameAddress(c);
    qint64 id = byName.isEmpty() ? 0 : m_byNameAddress.value(byName);
    for (const QString& k : LookAlikeKeys::readingPhones(c))
        if (!id)
            id = m_byReadingPhone.value(k);
    // A card with no name (a mail program's, often only an address) is known by its e-mail.
    if (!id && byName.isEmpty())
        if (const QString mail = LookAlikeKeys::mail(c[Contact::Email]); !mail.isEmpty())
            id = m_byEmail.value(mail);
    return id;
}

// One entry for each contact, in the same order, 0 where the book has no match. The contacts are
// not compared with each other.
QList<qint64> lookAlikes(Database& db, const QList<Contact>& contacts)
{
    const LookAlikes index(db);
    QList<qint64> out;
    for (const Contact& c : contacts)
        out << index.of(c);
    return out;
}

// Begins the transaction and prepares the statements. A failure here is kept in m_error, which
// makes both add and commit return false.
Importer::Importer(Database& db) : m_db(db)
{
    QString sql = QStringLiteral("INSERT INTO %1 (").arg(Table::quoted(Table::Name));
    for (int f = 0; f < Contact::FieldCount; ++f)
        sql += (f ? QStringLiteral(", ") : QString()) + Table::quoted(Table::fields()[Record::columnOf(f)]);
    // Placeholder f + 1 belongs to field f, the order in which add binds. Three fields would give
    // (?, ?, ?).
    sql += QStringLiteral(") VALUES (?") + QStringLiteral(", ?").repeated(Contact::FieldCount - 1) + QLatin1Char(')');
    // IMMEDIATE takes the write lock now, so a book another connection is writing to shows here
    // and not after some of the records.
    m_open = m_db.exec("BEGIN IMMEDIATE", &m_error);
    if (m_open && sqlite3_prepare_v2(m_db.handle(), sql.toUtf8().constData(), -1, &m_insert, nullptr) != SQLITE_OK)
        m_error = m_db.lastError();
    // Each card's UID, kept beside the table (which stays as it is), so that a first sync pairs
    // the phone's cards with the records they became instead of adding them twice.
    if (m_open && m_error.isEmpty() &&
        (!ExchangeUids::prepare(m_db, &m_error) ||
         sqlite3_prepare_v2(m_db.handle(), "INSERT OR REPLACE INTO exchange_uids (record, uid) VALUES (?, ?)", -1,
                            &m_uid, nullptr) != SQLITE_OK ||
         sqlite3_prepare_v2(m_db.handle(),
                            "INSERT OR REPLACE INTO exchange_names (record, family, given) VALUES (?, ?, ?)", -1,
                            &m_name, nullptr) != SQLITE_OK))
        m_error = m_db.lastError();
    if (!m_error.isEmpty())
        m_code = sqlite3_extended_errcode(m_db.handle());
    else
        m_uids = ExchangeUids::recordsByUid(m_db);
}

// Finalizing a null statement does nothing, so this also holds after commit. m_open is still set
// unless commit succeeded, and then the whole import is undone.
Importer::~Importer()
{
    sqlite3_finalize(m_name);
    sqlite3_finalize(m_uid);
    sqlite3_finalize(m_insert);
    if (m_open)
        m_db.exec("ROLLBACK");
}

bool Importer::add(const Contact& c)
{
    if (!m_open || !m_insert || !m_error.isEmpty())
        return false;
    // Each field encoded into room kept from the record before: the statement reads it where it
    // stands, so a record costs no allocation of its own.
    for (int f = 0; f < Contact::FieldCount; ++f) {
        const QString& v = c.fields[f];
        QByteArray& utf8 = m_utf8[f];
        // A UTF-16 unit needs at most 3 bytes in UTF-8: 山田 is 2 units and fills all 6, while a
        // surrogate pair takes 4 of its 6.
        utf8.resize(3 * v.size());
        QStringEncoder encode(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        const char* end = encode.appendToBuffer(utf8.data(), v);
        // SQLITE_STATIC means SQLite keeps only the pointer, so each field has a buffer of its own
        // that must stay untouched until the step below. An empty field is bound as empty text,
        // not as NULL.
        sqlite3_bind_text(m_insert, f + 1, utf8.constData(), int(end - utf8.constData()), SQLITE_STATIC);
    }
    bool ok = sqlite3_step(m_insert) == SQLITE_DONE;
    sqlite3_reset(m_insert);
    // Taken before the inserts below, which can change the last rowid. After a failed step it
    // would be an older row's, but it is used only while ok holds.
    const qint64 record = sqlite3_last_insert_rowid(m_db.handle());
    if (ok && m_name && (!c.family.isEmpty() || !c.given.isEmpty())) {
        const QByteArray family = c.family.toUtf8(), given = c.given.toUtf8();
        sqlite3_bind_int64(m_name, 1, record);
        sqlite3_bind_text(m_name, 2, family.constData(), int(family.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_name, 3, given.constData(), int(given.size()), SQLITE_STATIC);
        ok = sqlite3_step(m_name) == SQLITE_DONE;
        sqlite3_reset(m_name);
    }
    // A UID a record goes by already is not given to a second one (added as a look-alike, say):
    // this one gets a fresh UID at its first export or sync.
    if (const QByteArray uid = c.uid.toUtf8(); ok && !uid.isEmpty() && m_uid && !m_uids.contains(uid)) {
        sqlite3_bind_int64(m_uid, 1, record);
        sqlite3_bind_text(m_uid, 2, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(m_uid) == SQLITE_DONE;
        sqlite3_reset(m_uid);
        // Remembered at once, so that a later card of the same import with this UID doesn't take
        // it over from this record.
        m_uids.insert(uid, record);
    }
    if (!ok) {
        // The error stays: from here on add and commit both refuse, and the destructor rolls back
        // the records added before.
        m_error = m_db.lastError();
        m_code = sqlite3_extended_errcode(m_db.handle());
    } else {
        ++m_added;
        m_last = record;
        // Held back until commit, keyed by the new record's identifier, and saved there in one go.
        if (!c.details.isEmpty())
            m_details.insert(record, c.details);
        if (!c.marks.isEmpty())
            m_marks.insert(record, c.marks);
    }
    return ok;
}

bool Importer::commit()
{
    if (!m_open || !m_error.isEmpty())
        return false;
    sqlite3_finalize(m_insert);
    // Set to null so that the destructor doesn't finalize it a second time; a null m_insert also
    // makes any later add return false.
    m_insert = nullptr;
    sqlite3_finalize(m_uid);
    m_uid = nullptr;
    sqlite3_finalize(m_name);
    m_name = nullptr;
    // The company, household and marks the file carried, in the same transaction as the records.
    if ((!m_details.isEmpty() && !Addressee::saveWithin(m_db, m_details, &m_error)) ||
        (!m_marks.isEmpty() && !PrintMarks::saveWithin(m_db, m_marks, &m_error))) {
        m_code = sqlite3_extended_errcode(m_db.handle());
        return false;
    }
    if (!m_db.exec("COMMIT", &m_error)) {
        m_code = sqlite3_extended_errcode(m_db.handle());
        return false;
    }
    // Only now is there nothing to roll back. The failing returns above leave m_open set, and the
    // destructor undoes the import.
    m_open = false;
    return true;
}

// All or nothing: either every taken contact is added or the book stays as it was. progress gets
// the index of each contact, the ones not taken too.
ImportOutcome add(Database& db, const QList<Contact>& contacts, const QList<bool>& take,
                  const std::function<bool(int)>& progress)
{
    ImportOutcome o;
    Importer importer(db);
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        if (progress && !progress(int(i))) {
            o.cancelled = true;
            // Leaving without commit lets the importer's destructor roll back what was added so
            // far.
            return o;
        }
        // A contact beyond the end of take counts as taken, so an empty list imports them all.
        // After a failed add, commit returns false and the error is reported below.
        if (take.value(i, true) && !importer.add(contacts[i]))
            break;
    }
    if (!importer.commit()) {
        o.error = importer.error().isEmpty() ? QStringLiteral("failed") : importer.error();
        return o;
    }
    o.added = importer.added();
    return o;
}

} // namespace BookExchange

// Two entries, A with 2 and B with 1, read "A 2 個、B 1 個" after the introduction. With nothing left
// out the text is empty.
QString BookExchange::ExportOutcome::leftOutSaid() const
{
    QStringList parts;
    for (const auto& [what, n] : leftOut)
        parts << QStringLiteral("%1 %2 個").arg(what).arg(n);
    return parts.isEmpty() ? QString()
                           : QStringLiteral("この形式に入らないため書き出していない値：") + parts.join(QStringLiteral("、"));
}

Address::Splitter BookExchange::postalSplitter()
{
    // Shared with the returned function, which keeps the data loaded for as long as any copy of it
    // lives.
    auto data = std::make_shared<PostalData>(PostalData::installedPath());
    // Without the data an empty splitter is returned, which a caller has to test for before
    // calling it.
    if (!data->available())
        return {};
    return [data](const QString& place) {
        const PostalData::Match m = data->match(place);
        // No city after the prefecture means no split: all parts come back empty.
        if (!m.found() || m.cityEnd <= m.prefEnd)
            return Address::Parts();
        // A prefecture left out (世田谷区池尻…) is the data's.
        return Address::Parts{m.prefEnd ? place.left(m.prefEnd) : m.pref, place.mid(m.prefEnd, m.cityEnd - m.prefEnd),
                              place.mid(m.cityEnd), {}};
    };
}
