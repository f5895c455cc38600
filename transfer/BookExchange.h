#pragma once

#include "exchange/Address.h"
#include "exchange/Exchange.h"
#include "model/Record.h"
#include "store/Statements.h"

#include <QHash>
#include <functional>

class Database;
struct sqlite3_stmt;
class QIODevice;

// Addresses between the book and the exchange formats: a selection written out record by
// record, and contacts taken in, in one transaction.
namespace BookExchange {

// The selection the report program prints: the keys given (empty: any), by reading (in
// dictionary order), as entered, or by postal code.
enum Order { ByReading, ById, ByPostal };
bool orderNamed(const QString& name, Order* order); // "reading", "id", "postal"
QStringList orderNames();
Statement selection(const QString& key1, const QString& key2, Order order);

struct ExportOutcome {
    enum Kind { Exported, Refused, Failed, Cancelled };
    Kind kind = Failed;
    int records = 0;
    int blank = 0; // records with nothing in any field, left out
    Issue refused; // Refused: the record and field with a character the format cannot hold
    // Values the format has no room for, by what they are, with how many of each.
    QList<QPair<QString, int>> leftOut;
    // Said after the count: 「この形式に入らない値：連名の敬称 2 個、予備２ 1 個」.
    QString leftOutSaid() const;
};

// Writes the records of `select` to `out`. `progress(done, total)` returns false to stop; the
// total is not known beforehand (-1).
ExportOutcome write(const QString& bookPath, const QString& password, const Statement& select,
                    const Exchange::Writer& writer, QIODevice& out, const std::function<bool(int, int)>& progress = {});

// The records of `select`, every field as text, in its order; false when the book cannot be read.
bool readAll(Database& db, const Statement& select, QList<Record>* records);

// Addresses cut where Japan Post's data says each city's name ends (the data beside the running
// program, opened for this splitter alone); by the names' endings where it has none.
Address::Splitter postalSplitter();

// The records already in the book, to tell which incoming contacts look like one of them:
// the same 氏名 and 住所, or the same reading and a same telephone number.
class LookAlikes {
public:
    explicit LookAlikes(Database& db);
    LookAlikes() = default;
    // One more record to look like.
    void add(qint64 id, const Contact& c);
    // The identifier of the record `c` looks like, or 0.
    qint64 of(const Contact& c) const;

private:
    QHash<QString, qint64> m_byNameAddress, m_byReadingPhone, m_byEmail;
    QHash<QByteArray, qint64> m_byUid; // a card's own UID is the surest sign of the same person
};

QList<qint64> lookAlikes(Database& db, const QList<Contact>& contacts);

// Contacts added one at a time inside one transaction: until commit() nothing shows, and a
// failure or a cancel (the destructor without commit) leaves the book as it was.
class Importer {
public:
    explicit Importer(Database& db);
    ~Importer();
    bool add(const Contact& c);
    bool commit();
    int added() const { return m_added; }
    qint64 lastAdded() const { return m_last; } // the record the last add() made
    QString error() const { return m_error; }
    // The engine's code for what failed (a full disk, say), to tell the user why.
    int errorCode() const { return m_code; }

private:
    Database& m_db;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_uid = nullptr;
    sqlite3_stmt* m_name = nullptr;
    QByteArray m_utf8[Contact::FieldCount];
    bool m_open = false;
    int m_added = 0;
    qint64 m_last = 0;
    QString m_error;
    int m_code = 0;
    QHash<QByteArray, qint64> m_uids;            // every UID a record goes by, those of this import included
    QHash<qint64, Addressee::Details> m_details; // written with the records at commit
    QHash<qint64, PrintMarks::Mark> m_marks;
};

struct ImportOutcome {
    int added = 0;
    bool cancelled = false;
    QString error; // empty when it went through (or was cancelled)
};

// Adds the contacts whose `take` is true (all when it is empty), in one transaction.
// `progress(done)` returns false to cancel.
ImportOutcome add(Database& db, const QList<Contact>& contacts, const QList<bool>& take,
                  const std::function<bool(int)>& progress = {});

} // namespace BookExchange
