#pragma once

#include "store/Binding.h"
#include "store/Database.h"
#include "store/Statements.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

struct sqlite3_stmt;

// A non-visual data source: connect text, database name and statement, a current row, and the
// controls bound to it. A statement whose first column is the identifier is held as a keyset
// (the identifiers in the statement's order, values read fresh from the table when shown); any
// other statement, such as the distinct lists, as a snapshot of its values. Every operation
// returns false on failure and leaves the reason in lastError().
class RecordSource : public QObject {
    Q_OBJECT
public:
    explicit RecordSource(QObject* parent = nullptr);
    ~RecordSource() override;

    void setConnect(const QString& connect) { m_connect = connect; }
    void setDatabaseName(const QString& name) { m_databaseName = name; }
    void setRecordSource(const Statement& s) { m_statement = s; }
    void setRecordSource(const QString& text) { m_statement = {text, {}}; }
    void setExclusive(bool on) { m_exclusive = on; }
    void setReadOnly(bool on) { m_readOnly = on; }
    Statement recordSource() const { return m_statement; }

    // Opens with the settings in place unless already open; a source with no statement only
    // holds the database.
    bool open();
    bool refresh();
    void close();
    bool isOpen() const { return bool(m_db); }
    std::shared_ptr<Database> database() const { return m_db; }

    bool moveFirst();
    bool moveLast();
    bool moveNext();
    bool movePrevious();
    bool moveTo(int row);
    bool isBOF() const { return m_bof; }
    bool isEOF() const { return m_eof; }
    bool hasCurrent() const;
    int position() const { return m_pos; }

    bool addNew();
    bool update();
    bool deleteRow();
    bool updateRecord();
    bool updateControls();
    bool field0(qint64* id) const;
    bool value(const QString& field, QString* v) const;

    // The result, for the grid and the list combos. A keyset is read as far as it is needed:
    // rowCount() counts the rows read so far, fetchMore() reads on.
    QStringList fieldNames() const { return m_fields; }
    int rowCount() const;
    bool canFetchMore() const { return m_keyStmt != nullptr; }
    int fetchMore(int rows);
    void fetchAll();
    bool rowValues(int row, QStringList* values) const;
    QStringList columnValues(const QString& field) const;

    void bind(Binding* b);
    void unbind(Binding* b);

    QString lastError() const { return m_error; }
    // The engine's result code of the last failure, 0 when it was none of the engine's.
    int lastErrorCode() const { return m_errorCode; }
    // Why the database did not open, when that was the failure.
    Database::Failure openFailure() const { return m_openFailure; }
    // A bound control holds typing that has not been stored.
    bool hasPendingEdits() const;

signals:
    void refreshed();
    void moved();

private:
    bool fail(const QString& why);
    bool connectIfNeeded();
    bool storePending();
    void showCurrent();
    bool moveToIndex(int pos);
    bool writeFields(qint64 id, const std::vector<std::pair<QString, QString>>& values);
    bool fetchRow(qint64 id, QStringList* values) const;

    QString m_connect;
    QString m_databaseName;
    Statement m_statement;
    bool m_exclusive = false;
    bool m_readOnly = false;

    std::shared_ptr<Database> m_db;
    QStringList m_fields;
    bool m_keyset = false;
    std::vector<qint64> m_keys;          // keyset: identifiers in the statement's order
    std::vector<QStringList> m_snapshot; // snapshot: the rows themselves
    Statement m_snapshotOf;              // the statement the snapshot was taken with
    qint64 m_snapshotStamp = -1;         // and the state of the data then
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_deleted = false; // the current row was deleted; m_pos is the row that followed it
    bool m_adding = false;
    std::vector<Binding*> m_bindings;
    bool ensureRow(int row);
    qint64 dataStamp() const;
    bool reuseSnapshot();
    void finishKeys();

    sqlite3_stmt* m_keyStmt = nullptr; // the statement still being read into m_keys
    mutable sqlite3_stmt* m_rowStmt = nullptr;
    QString m_error;
    int m_errorCode = 0;
    Database::Failure m_openFailure = Database::None;
};
