#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The tables of an old Jet database, read through libmdb, as text. The one place that knows
// libmdb; everything else sees names, values and NULLs. libmdb trusts the file's own sizes, so
// only the contained reader program (and the fuzzing target) use this class directly: the
// programs themselves go through JetReader.
class MdbSource {
public:
    struct Value {
        QString text;
        bool null = false;
        bool operator==(const Value&) const = default;
    };
    using Row = QList<Value>;

    ~MdbSource();
    // Fails for a file that libmdb cannot open as Jet 3 or Jet 4; *error says so.
    static std::unique_ptr<MdbSource> open(const QString& path, QString* error);

    // The user's tables, in the file's order (system tables left out).
    QStringList tables() const;
    // Every row of a table, as text: numbers in decimal, long texts whole, handed to `row` one by
    // one. *declaredRows is the row count the table's definition gives, which a damaged file may
    // not reach. Fails on a value too long to read whole or a table libmdb cannot describe.
    bool read(const QString& table, QStringList* columns, unsigned* declaredRows, const std::function<void(Row&&)>& row,
              QString* error) const;

private:
    MdbSource() = default;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};
