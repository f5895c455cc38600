#pragma once

#include <QString>
#include <limits>

// How a record source reads the result of a statement without holding a read open between
// turns of the event loop: the statement text stays as the window gave it, and this says which
// equivalent, short reads give the same rows in the same order.
struct StatementPlan {
    enum Kind {
        // Rows in identifier order: read in pages, each "the next identifiers after the last one".
        Seek,
        // Rows in another order: the statement is run to its end once, for its identifiers.
        Sorted,
        // The distinct values of one field, ascending: each the smallest above the one before,
        // NULL first (it sorts before every value), read in pages.
        Distinct,
        // Anything else: the rows themselves, read at once.
        Snapshot,
    };
    Kind kind = Snapshot;
    QString base; // Seek: the statement without its ordering by the identifier
    // Seek: the identifier the rows come after. A statement whose whole condition is a lower
    // bound on the identifier ("WHERE 個人住所録ID >= 0") has it taken out of its text and kept
    // here, as SQLite would seek by that bound rather than by the page's own.
    qint64 after = std::numeric_limits<qint64>::min();
    QString field; // Distinct: the field listed

    // `text` is the statement as given (a table name alone stands for all its rows);
    // `keyset` says whether its first column is the identifier.
    static StatementPlan of(const QString& text, bool keyset);

    // Seek: the next identifiers, parameters after the statement's own: :after, :rows.
    QString pageSql() const;
    // Distinct: whether a NULL is among the values; the first value that is not NULL; the next
    // value above :after. Each reads the field's index where the file has one.
    QString hasNullSql() const;
    QString firstSql() const;
    QString nextSql() const;
    // Distinct, on a file without an index on the field: all values at once, in the same order.
    QString allSql() const;
};
