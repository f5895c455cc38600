#pragma once

#include "legacy/MdbSource.h"

// The old table's columns matched to the address book's fields by name. Pure functions, so that
// what a conversion keeps can be tried on rows made up in memory.
namespace LegacyMapping {

struct Record {
    qint64 id = 0;
    QList<MdbSource::Value> fields; // the 15 fields after the identifier, in table order
};

struct Mapped {
    QList<Record> records;
    QStringList unknownColumns; // columns the address book has no field for
};

// Rows keep their identifiers; a row without one is numbered after the largest.
Mapped map(const QStringList& columns, const QList<MdbSource::Row>& rows);

} // namespace LegacyMapping
