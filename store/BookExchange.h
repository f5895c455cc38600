#pragma once

#include "exchange/Contact.h"
#include "exchange/Exchange.h"
#include "store/Statements.h"

#include <functional>

class Database;
class QIODevice;

// Addresses between the book and the exchange formats: a selection written out record by
// record, and contacts taken in, in one transaction.
namespace BookExchange {

// The selection the report program prints: the keys given (empty: any), by reading or as entered.
Statement selection(const QString& key1, const QString& key2, bool byReading);

struct ExportOutcome {
    enum Kind { Exported, Refused, Failed, Cancelled };
    Kind kind = Failed;
    int records = 0;
    Issue refused; // Refused: the record and field with a character the format cannot hold
};

// Writes the records of `select` to `out`. `progress(done, total)` returns false to stop; the
// total is not known beforehand (-1).
ExportOutcome write(const QString& bookPath, const QString& password, const Statement& select,
                    const Exchange::Writer& writer, QIODevice& out, const std::function<bool(int, int)>& progress = {});

// For each contact, the identifier of a record already in the book that it looks like (same
// 氏名 and 住所, or same reading and a same telephone number), or 0.
QList<qint64> lookAlikes(Database& db, const QList<Contact>& contacts);

struct ImportOutcome {
    int added = 0;
    bool cancelled = false;
    QString error; // empty when it went through (or was cancelled)
};

// Adds the contacts whose `take` is true, all in one transaction: a failure or a cancel leaves
// the book as it was. `progress(done)` returns false to cancel.
ImportOutcome add(Database& db, const QList<Contact>& contacts, const QList<bool>& take,
                  const std::function<bool(int)>& progress = {});

} // namespace BookExchange
