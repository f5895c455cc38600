#pragma once

#include "model/Record.h"

#include <QList>
#include <QString>

class Database;

// Records of the book that look like one another by the rule an import uses (the same 氏名 and
// 住所, the same reading and a same telephone number, or a nameless record's e-mail), and two
// of them made one.
namespace Duplicates {

// Every record of the book, by identifier. False when the book cannot be read.
bool readAll(Database& db, QList<Record>* records);

// The groups of look-alike records, each of at least two, its records by identifier; the groups
// in the order of their first record. False when the book cannot be read.
bool find(Database& db, QList<QList<Record>>* groups);

struct Merge {
    Record survivor;   // as it was shown
    Record mergedAway; // as it was shown
    Contact values;    // the survivor's fields afterwards, each chosen from either side
    // The merged-away record's values that were not chosen go to the survivor's empty spare
    // fields (予備１–３), the last of them taking whatever does not fit.
    bool keepLeftovers = false;
};

// The survivor's fields written and the other record deleted, in one transaction; refused, with
// nothing changed, when either record is no longer as shown. A sync afterwards deletes the
// merged-away record's card on the server.
bool merge(Database& db, const Merge& m, QString* error);
// Several in one transaction, in order (a survivor of more than one merge goes into the next as
// the one before left it): all made, or none.
bool merge(Database& db, const QList<Merge>& merges, QString* error);

// A group made one record, for scripts: its oldest record survives, each field taking the
// first non-empty value in the order the records were added (Oldest) or the last (Newest).
enum Keep { Oldest, Newest };
QList<Merge> mergesOf(const QList<Record>& group, Keep keep, bool keepLeftovers);

// The survivor's fields as `m` would write them (leftovers included).
Contact mergedValues(const Merge& m);

// One line of a record for a list: its identifier, name, reading, address and e-mail.
QString describe(const Record& r);

} // namespace Duplicates
