#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// The tables of an old Jet database, read through libmdb, as text. The one place that knows
// libmdb; everything else sees names, values and NULLs.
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
    // Every row of a table, as text: numbers in decimal, long texts whole.
    bool read(const QString& table, QStringList* columns, QList<Row>* rows, QString* error) const;

private:
    MdbSource() = default;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};
