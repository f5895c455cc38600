#include "store/RecordSource.h"

#include "store/Connect.h"
#include "store/Table.h"

#include <limits>
#include <sqlite3.h>

namespace {

// Enough rows for a first screen; the rest are read as they are needed.
constexpr int kFirstFetch = 64;

QString columnText(sqlite3_stmt* st, int col)
{
    const auto* p = static_cast<const char*>(sqlite3_column_blob(st, col));
    return QString::fromUtf8(p, sqlite3_column_bytes(st, col));
}

} // namespace

RecordSource::RecordSource(QObject* parent) : QObject(parent) {}

RecordSource::~RecordSource()
{
    close();
}

void RecordSource::close()
{
    m_snapshotStamp = -1;
    finishKeys();
    sqlite3_finalize(m_rowStmt);
    m_rowStmt = nullptr;
    m_db.reset();
    m_keys.clear();
    m_snapshot.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_deleted = m_adding = false;
}

bool RecordSource::fail(const QString& why)
{
    m_error = why;
    // The engine's code of its last call; a failure of our own follows a call that went well.
    const int code = m_db && m_db->handle() ? sqlite3_extended_errcode(m_db->handle()) : 0;
    m_errorCode = code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE ? 0 : code;
    return false;
}

bool RecordSource::hasPendingEdits() const
{
    return std::any_of(m_bindings.begin(), m_bindings.end(), [](const Binding* b) { return b->isChanged(); });
}

bool RecordSource::connectIfNeeded()
{
    if (m_db)
        return true;
    QString password;
    if (!Connect::password(m_connect, &password))
        return fail(QStringLiteral("connect text carries no password marker"));
    QString err;
    m_db = Database::open(m_databaseName, password, m_exclusive ? Database::Exclusive : Database::Shared,
                          &m_openFailure, &err);
    if (m_db)
        return true;
    fail(err);
    m_errorCode = m_openFailure == Database::InUse ? SQLITE_BUSY : 0;
    return false;
}

bool RecordSource::open()
{
    if (m_db)
        return true;
    if (m_statement.isEmpty())
        return connectIfNeeded();
    return refresh();
}

// Changes by other connections move data_version, changes through this one total_changes; while
// neither moves, a statement's result cannot have changed.
qint64 RecordSource::dataStamp() const
{
    sqlite3_stmt* st = nullptr;
    qint64 version = -1;
    if (sqlite3_prepare_v2(m_db->handle(), "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return version < 0 ? -1 : (version << 32) ^ sqlite3_total_changes(m_db->handle());
}

// A list of values refreshed again with nothing changed since: the same values, without reading
// them again (a distinct list over a large encrypted table costs a scan of its index).
bool RecordSource::reuseSnapshot()
{
    if (m_keyset || m_snapshotStamp < 0 || !(m_snapshotOf == m_statement) || dataStamp() != m_snapshotStamp)
        return false;
    m_deleted = m_adding = false;
    m_pos = rowCount() > 0 ? 0 : -1;
    m_bof = m_eof = rowCount() == 0;
    showCurrent();
    emit refreshed();
    return true;
}

bool RecordSource::refresh()
{
    if (!connectIfNeeded())
        return false;
    if (m_statement.isEmpty())
        return true;
    if (reuseSnapshot())
        return true;
    const qint64 stamp = dataStamp();
    QString text = m_statement.text;
    if (text == Table::Name) // a table name alone stands for all its rows
        text = QStringLiteral("SELECT * FROM ") + Table::quoted(text);

    sqlite3_stmt* st = nullptr;
    const QByteArray sql = text.toUtf8();
    if (sqlite3_prepare_v2(m_db->handle(), sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        return fail(m_db->lastError());
    for (int i = 0; i < m_statement.params.size(); ++i) {
        const QByteArray v = m_statement.params[i].toUtf8();
        sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    const int cols = sqlite3_column_count(st);
    QStringList fields;
    for (int c = 0; c < cols; ++c)
        fields << QString::fromUtf8(sqlite3_column_name(st, c));
    const bool keyset = cols > 0 && fields[0] == Table::IdField;

    std::vector<QStringList> rows;
    std::vector<qint64> keys;
    if (!keyset) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            row.reserve(cols);
            for (int c = 0; c < cols; ++c)
                row << columnText(st, c);
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            return fail(m_db->lastError()); // the old result stays as it was
        st = nullptr;
    } else {
        // Fail now rather than at the first fetch, so a bad statement keeps the old result.
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            sqlite3_finalize(st);
            return fail(m_db->lastError());
        }
        if (rc == SQLITE_ROW) {
            keys.push_back(sqlite3_column_int64(st, 0));
        } else {
            sqlite3_finalize(st);
            st = nullptr;
        }
    }

    finishKeys();
    m_keys = std::move(keys);
    m_keyStmt = st;
    m_fields = fields;
    m_keyset = keyset;
    m_snapshot = std::move(rows);
    m_snapshotOf = m_statement;
    m_snapshotStamp = keyset ? -1 : stamp;
    m_deleted = m_adding = false;
    fetchMore(kFirstFetch);
    const int n = rowCount();
    m_pos = n > 0 ? 0 : -1;
    m_bof = m_eof = n == 0;
    showCurrent();
    emit refreshed();
    return true;
}

void RecordSource::finishKeys()
{
    // Finalizing ends the read and with it SQLite's lock on the file.
    sqlite3_finalize(m_keyStmt);
    m_keyStmt = nullptr;
}

int RecordSource::fetchMore(int rows)
{
    int got = 0;
    while (m_keyStmt && got < rows) {
        const int rc = sqlite3_step(m_keyStmt);
        if (rc == SQLITE_ROW) {
            m_keys.push_back(sqlite3_column_int64(m_keyStmt, 0));
            ++got;
            continue;
        }
        if (rc != SQLITE_DONE)
            m_error = m_db->lastError();
        finishKeys();
    }
    return got;
}

void RecordSource::fetchAll()
{
    fetchMore(std::numeric_limits<int>::max());
}

bool RecordSource::ensureRow(int row)
{
    if (row >= rowCount())
        fetchMore(row - rowCount() + 1);
    return row < rowCount();
}

int RecordSource::rowCount() const
{
    return int(m_keyset ? m_keys.size() : m_snapshot.size());
}

bool RecordSource::hasCurrent() const
{
    return m_db && !m_deleted && m_pos >= 0 && m_pos < rowCount();
}

bool RecordSource::fetchRow(qint64 id, QStringList* values) const
{
    if (!m_rowStmt) {
        const QByteArray sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                                   .arg(Table::quoted(Table::Name), Table::quoted(Table::IdField))
                                   .toUtf8();
        if (sqlite3_prepare_v2(m_db->handle(), sql.constData(), -1, &m_rowStmt, nullptr) != SQLITE_OK)
            return false;
    }
    sqlite3_reset(m_rowStmt);
    sqlite3_bind_int64(m_rowStmt, 1, id);
    const bool found = sqlite3_step(m_rowStmt) == SQLITE_ROW;
    if (found) {
        const int cols = sqlite3_column_count(m_rowStmt);
        values->clear();
        for (int c = 0; c < cols; ++c)
            *values << columnText(m_rowStmt, c);
    }
    sqlite3_reset(m_rowStmt);
    return found;
}

bool RecordSource::rowValues(int row, QStringList* values) const
{
    if (!m_db || row < 0 || row >= rowCount())
        return false;
    if (!m_keyset) {
        *values = m_snapshot[row];
        return true;
    }
    return fetchRow(m_keys[row], values);
}

QStringList RecordSource::columnValues(const QString& field) const
{
    QStringList out;
    const qsizetype col = m_fields.indexOf(field);
    if (col < 0)
        return out;
    QStringList row;
    for (int r = 0; r < rowCount(); ++r)
        out << (rowValues(r, &row) ? row.value(col) : QString());
    return out;
}

bool RecordSource::value(const QString& field, QString* v) const
{
    QStringList row;
    const qsizetype col = m_fields.indexOf(field);
    if (col < 0 || !hasCurrent() || !rowValues(m_pos, &row))
        return false;
    *v = row.value(col);
    return true;
}

bool RecordSource::field0(qint64* id) const
{
    if (!hasCurrent())
        return false;
    if (m_keyset) {
        *id = m_keys[m_pos];
        return true;
    }
    bool ok = false;
    *id = m_snapshot[m_pos].value(0).toLongLong(&ok);
    return ok;
}

void RecordSource::showCurrent()
{
    QStringList row;
    const bool have = hasCurrent() && rowValues(m_pos, &row);
    for (Binding* b : m_bindings) {
        const qsizetype col = m_fields.indexOf(b->dataField());
        b->showValue(have && col >= 0 ? row.value(col) : QString());
    }
    emit moved();
}

bool RecordSource::moveToIndex(int pos)
{
    if (!storePending())
        return false;
    ensureRow(pos);
    const int n = rowCount();
    m_deleted = false;
    m_pos = std::clamp(pos, -1, n);
    m_bof = m_pos < 0 || n == 0;
    m_eof = m_pos >= n || n == 0;
    showCurrent();
    return true;
}

bool RecordSource::moveFirst()
{
    if (!m_db || rowCount() == 0)
        return fail(QStringLiteral("no current record"));
    return moveToIndex(0);
}

bool RecordSource::moveLast()
{
    fetchAll();
    if (!m_db || rowCount() == 0)
        return fail(QStringLiteral("no current record"));
    return moveToIndex(rowCount() - 1);
}

bool RecordSource::moveNext()
{
    if (!m_db || (m_eof && !m_deleted))
        return fail(QStringLiteral("no current record"));
    return moveToIndex(m_deleted ? m_pos : m_pos + 1);
}

bool RecordSource::movePrevious()
{
    if (!m_db || (m_bof && !m_deleted))
        return fail(QStringLiteral("no current record"));
    return moveToIndex(m_pos - 1);
}

bool RecordSource::moveTo(int row)
{
    if (!m_db || row < 0 || !ensureRow(row))
        return fail(QStringLiteral("no current record"));
    return moveToIndex(row);
}

void RecordSource::bind(Binding* b)
{
    if (std::find(m_bindings.begin(), m_bindings.end(), b) == m_bindings.end())
        m_bindings.push_back(b);
}

void RecordSource::unbind(Binding* b)
{
    std::erase(m_bindings, b);
}
