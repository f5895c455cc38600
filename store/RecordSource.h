#pragma once

#include "store/Binding.h"
#include "store/Database.h"
#include "store/StatementPlan.h"
#include "store/Statements.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

struct sqlite3_stmt;

// A non-visual data source: connect text, database name and statement, a current row, and the
// controls bound to it. A statement whose first column is the identifier is held as a keyset
// (the identifiers in the statement's order, values read fresh from the table when shown); any
// other statement, such as the distinct lists, as a list of its values. Both are read in short,
// separate reads as far as they are needed (StatementPlan), so that no read stays open between
// turns of the event loop and a writer elsewhere never waits for this one. Every operation
// returns false on failure and leaves the reason in lastError().
class RecordSource : public QObject {
    Q_OBJECT
public:
    explicit RecordSource(QObject* parent = nullptr);
    ~RecordSource() override;

    // The text carries the password: wiped when replaced or let go.
    void setConnect(const QString& connect);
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

    // The result, for the grid and the list combos, read as far as it is needed: rowCount()
    // counts the rows read so far, fetchMore() reads on: a view's next step, or as many as asked.
    QStringList fieldNames() const { return m_fields; }
    int rowCount() const;
    bool canFetchMore() const { return m_more; }
    static constexpr int kStep = 256;
    int fetchMore(int rows = kStep);
    void fetchAll();
    bool rowValues(int row, QStringList* values) const;
    QStringList columnValues(const QString& field) const;

    void bind(Binding* b);
    void unbind(Binding* b);

    QString lastError() const { return m_error; }
    // The engine's result code of the last failure, 0 when it was none of the engine's, or:
    int lastErrorCode() const { return m_errorCode; }
    // A store refused because another window or program changed a field being stored since it
    // was shown; the record is shown as it now is, the typing kept to be stored again.
    static constexpr int ChangedElsewhere = -2;
    // Why the database did not open, when that was the failure.
    Database::Failure openFailure() const { return m_openFailure; }
    // A bound control holds typing that has not been stored.
    bool hasPendingEdits() const;

signals:
    void refreshed();
    void moved();
    // A statement in an order of its own is being run to its end on another thread; the
    // window stays painted meanwhile and takes no input.
    void busyChanged(bool busy);

private:
    bool fail(const QString& why);
    bool connectIfNeeded();
    bool storePending();
    void showCurrent();
    bool moveToIndex(int pos);
    bool writeFields(qint64 id, const std::vector<std::pair<QString, QString>>& values,
                     const std::vector<std::pair<QString, QString>>& shown);
    bool fetchRow(qint64 id, QStringList* values) const;
    bool ensureRow(int row);
    qint64 dataStamp() const;
    bool reuseResult();
    void dropReads();
    int fetchKeys(int rows);
    int fetchDistinct(int rows);
    bool runToEnd(const QString& text, std::vector<qint64>* keys);
    bool readAll(const QString& text, bool bindParams, std::vector<QStringList>* rows);
    bool prepare(const QString& sql, sqlite3_stmt** st);
    bool fieldIndexed(const QString& field);
    void bindParams(sqlite3_stmt* st) const;
    void showFirst();

    QString m_connect;
    QString m_databaseName;
    Statement m_statement;
    bool m_exclusive = false;
    bool m_readOnly = false;

    std::shared_ptr<Database> m_db;
    QStringList m_fields;
    bool m_keyset = false;
    StatementPlan m_plan;
    std::vector<qint64> m_keys;          // keyset: identifiers in the statement's order
    std::vector<QStringList> m_snapshot; // lists: the rows themselves
    bool m_more = false;                 // rows may follow those read so far
    Statement m_resultOf;                // the statement the result was read with
    qint64 m_resultStamp = -1;           // and the state of the data then
    int m_distinctStage = 0;             // distinct lists: NULL looked for, first value read
    QByteArray m_lastValue;              // distinct lists: the value the next one follows
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_deleted = false; // the current row was deleted; m_pos is the row that followed it
    bool m_adding = false;
    std::vector<Binding*> m_bindings;
    qint64 m_shownId = -1;  // the record the bindings last showed
    QStringList m_shownRow; // and its values then, which a store expects to find unchanged

    sqlite3_stmt* m_pageStmt = nullptr; // the next page of the result; reset after every page
    mutable sqlite3_stmt* m_rowStmt = nullptr;
    sqlite3* m_running = nullptr; // the connection a long run is on, to interrupt it
    QString m_error;
    int m_errorCode = 0;
    Database::Failure m_openFailure = Database::None;
};
