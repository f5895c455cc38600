#pragma once

#include "legacy/MdbSource.h"

#include <QString>

// Reads an old Jet file in a child process of our own (nurabe-jetread) under limits on memory,
// CPU and wall time. libmdb believes the sizes a file claims, so a damaged or crafted file can
// make it allocate without bound, loop or crash; contained in the child, that costs the user a
// clear message and nothing else.
namespace JetReader {

enum Outcome { Read, Damaged, TooLarge, TooSlow, NoReader };

struct Result {
    Outcome outcome = Damaged;
    QString detail; // a technical line for the command line; never a password
    QString where;  // where the damage was found, as the user is told it (the table, the record)
    QStringList tables;
    bool hasTable = false;
    QStringList columns;
    QList<MdbSource::Row> rows;
};

// The reader program: beside the running executable unless set (tests run from elsewhere).
QString program();
void setProgram(const QString& path);
// How long the reader may stay silent before it is given up on (0: the default, two minutes).
void setQuietLimit(int ms);

// The user's tables of `path`, and, when `table` is not empty and the file has it, every row of
// that table. A table whose rows cannot all be read (fewer than its definition declares, a value
// too long, columns that are not as the table declares them) is Damaged, and so is a file whose
// catalog lists no table: an address book whose catalog cannot be read is not an empty one.
Result read(const QString& path, const QString& table);

// The reason, as the windows and the command line say it, with where it was found when known.
QString reason(Outcome outcome, const QString& where = QString());

// The wire between the child and us, on the child's standard output.
namespace Wire {
constexpr quint32 Magic = 0x4E4A5244; // "NJRD"
enum Tag : quint8 { End = 0, RowFollows = 1 };
} // namespace Wire

} // namespace JetReader
