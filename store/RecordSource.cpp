#include "store/RecordSource.h"

#include "base/Secret.h"

#include "store/Connect.h"
#include "store/Table.h"

#include <QEventLoop>
#include <QPointer>
#include <limits>
#include <sqlite3.h>
#include <thread>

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
    Secret::wipe(m_connect);
}

void RecordSource::setConnect(const QString& connect)
{
    Secret::wipe(m_connect);
    m_connect = connect;
}

void RecordSource::dropReads()
{
    sqlite3_finalize(m_pageStmt);
    m_pageStmt = nullptr;
    sqlite3_finalize(m_rowStmt);
    m_rowStmt = nullptr;
}

void RecordSource::close()
{
    // A long run on another thread ends at once; refresh() finds the source closed.
    if (m_running)
        sqlite3_interrupt(m_running);
    m_resultStamp = -1;
    dropReads();
    m_db.reset();
    m_keys.clear();
    m_snapshot.clear();
    m_more = false;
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
    Secret::wipe(password);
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

void RecordSource::showFirst()
{
    m_deleted = m_adding = false;
    const int n = rowCount();
    m_pos = n > 0 ? 0 : -1;
    m_bof = m_eof = n == 0;
    showCurrent();
    emit refreshed();
}

// A result refreshed again with nothing changed since: the same rows, without reading them
// again (a sort of a large table runs for seconds, a list scans an index).
bool RecordSource::reuseResult()
{
    if (m_resultStamp < 0 || !(m_resultOf == m_statement) || dataStamp() != m_resultStamp)
        return false;
    showFirst();
    return true;
}

bool RecordSource::prepare(const QString& sql, sqlite3_stmt** st)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db->handle(), text.constData(), int(text.size()), st, nullptr) == SQLITE_OK)
        return true;
    sqlite3_finalize(*st);
    *st = nullptr;
    return fail(m_db->lastError());
}

void RecordSource::bindParams(sqlite3_stmt* st) const
{
    for (int i = 0; i < m_statement.params.size(); ++i) {
        const QByteArray v = m_statement.params[i].toUtf8();
        sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
}

bool RecordSource::refresh()
{
    if (!connectIfNeeded())
        return false;
    if (m_statement.isEmpty())
        return true;
    if (reuseResult())
        return true;
    const qint64 stamp = dataStamp();
    const QString text = m_statement.text == Table::Name ? QStringLiteral("SELECT * FROM ") + Table::quoted(Table::Name)
                                                         : m_statement.text;
    // Preparing reads nothing yet; it names the columns and proves the statement.
    sqlite3_stmt* st = nullptr;
    if (!prepare(text, &st))
        return false; // the old result stays as it was
    QStringList fields;
    for (int c = 0; c < sqlite3_column_count(st); ++c)
        fields << QString::fromUtf8(sqlite3_column_name(st, c));
    sqlite3_finalize(st);
    const bool keyset = !fields.isEmpty() && fields[0] == Table::IdField;
    const StatementPlan plan = StatementPlan::of(text, keyset);

    std::vector<qint64> keys;
    std::vector<QStringList> rows;
    sqlite3_stmt* page = nullptr;
    bool more = false;
    switch (plan.kind) {
    case StatementPlan::Seek:
        if (!prepare(plan.pageSql(), &page))
            return false;
        more = true;
        break;
    case StatementPlan::Sorted: {
        QPointer<RecordSource> alive(this);
        const bool ran = runToEnd(text, &keys);
        if (!alive)
            return false; // closed, and gone, while it ran
        if (!ran)
            return false;
        break;
    }
    case StatementPlan::Distinct:
        if (fieldIndexed(plan.field)) {
            if (!prepare(plan.nextSql(), &page))
                return false;
            more = true;
        } else if (!readAll(plan.allSql(), false, &rows)) {
            return false;
        }
        break;
    case StatementPlan::Snapshot:
        if (!readAll(text, true, &rows))
            return false;
        break;
    }

    dropReads();
    m_pageStmt = page;
    m_plan = plan;
    m_fields = fields;
    m_keyset = keyset;
    m_keys = std::move(keys);
    m_snapshot = std::move(rows);
    m_more = more;
    m_distinctStage = 0;
    m_lastValue.clear();
    m_resultOf = m_statement;
    m_resultStamp = stamp;
    if (m_more && fetchMore(kFirstFetch) < 0)
        return false;
    showFirst();
    return true;
}

bool RecordSource::readAll(const QString& text, bool withParams, std::vector<QStringList>* rows)
{
    sqlite3_stmt* st = nullptr;
    if (!prepare(text, &st))
        return false;
    if (withParams)
        bindParams(st);
    const int cols = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c)
            row << columnText(st, c);
        rows->push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE || fail(m_db->lastError());
}

bool RecordSource::fieldIndexed(const QString& field)
{
    // The first column of some index: the values come from it in order, one seek each.
    std::vector<QStringList> indexes, columns;
    if (!readAll(QStringLiteral("PRAGMA index_list(%1)").arg(Table::quoted(Table::Name)), false, &indexes))
        return false;
    for (const QStringList& index : indexes) {
        columns.clear();
        if (index.size() > 1 &&
            readAll(QStringLiteral("PRAGMA index_info(%1)").arg(Table::quoted(index[1])), false, &columns))
            for (const QStringList& c : columns)
                if (c.value(0) == QLatin1String("0") && c.value(2) == field)
                    return true;
    }
    return false;
}

// A statement in an order of its own runs to its end once, on a connection of its own on
// another thread, while this thread keeps the window painted and holds its input back.
bool RecordSource::runToEnd(const QString& text, std::vector<qint64>* keys)
{
    QString password;
    Connect::password(m_connect, &password);
    sqlite3* side = m_db->sideHandle(password);
    Secret::wipe(password);
    if (!side)
        return fail(QStringLiteral("cannot open a second connection"));
    const std::shared_ptr<Database> keep = m_db; // the side connection lives with it
    const QByteArray sql = text.toUtf8();
    const Statement statement = m_statement;
    int rc = SQLITE_OK;
    QString error;
    QEventLoop wait;
    std::thread run([&] {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(side, sql.constData(), int(sql.size()), &st, nullptr);
        if (rc == SQLITE_OK) {
            for (int i = 0; i < statement.params.size(); ++i) {
                const QByteArray v = statement.params[i].toUtf8();
                sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            }
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                keys->push_back(sqlite3_column_int64(st, 0));
        }
        if (rc != SQLITE_DONE)
            error = QString::fromUtf8(sqlite3_errmsg(side));
        sqlite3_finalize(st);
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QPointer<RecordSource> alive(this);
    m_running = side;
    emit busyChanged(true);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    run.join();
    if (!alive)
        return false;
    m_running = nullptr;
    emit busyChanged(false);
    if (!m_db)
        return fail(QStringLiteral("closed"));
    return rc == SQLITE_DONE || fail(error);
}

int RecordSource::fetchMore(int rows)
{
    if (!m_more || !m_db)
        return 0;
    return m_plan.kind == StatementPlan::Seek ? fetchKeys(rows) : fetchDistinct(rows);
}

// The next identifiers after the last one read: one short read, over before this returns.
int RecordSource::fetchKeys(int rows)
{
    sqlite3_stmt* st = m_pageStmt;
    bindParams(st);
    sqlite3_bind_int64(st, sqlite3_bind_parameter_index(st, ":after"), m_keys.empty() ? m_plan.after : m_keys.back());
    sqlite3_bind_int(st, sqlite3_bind_parameter_index(st, ":rows"), rows);
    int got = 0, rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        m_keys.push_back(sqlite3_column_int64(st, 0));
        ++got;
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        m_error = m_db->lastError();
        m_more = false;
        return -1;
    }
    m_more = got == rows;
    return got;
}

// The next values of a distinct list, each the smallest above the one before.
int RecordSource::fetchDistinct(int rows)
{
    auto one = [&](const QString& sql, QByteArray* value) {
        sqlite3_stmt* st = nullptr;
        if (!prepare(sql, &st))
            return -1;
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            *value = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
        sqlite3_finalize(st);
        return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
    };
    int got = 0;
    while (m_more && got < rows) {
        QByteArray v;
        int found;
        if (m_distinctStage == 0) { // NULL sorts before every value, and min() would skip it
            m_distinctStage = 1;
            if ((found = one(m_plan.hasNullSql(), &v)) > 0) {
                m_snapshot.push_back({QString()});
                ++got;
            }
        } else {
            if (m_distinctStage == 1) {
                m_distinctStage = 2;
                found = one(m_plan.firstSql(), &v);
            } else {
                sqlite3_bind_text(m_pageStmt, 1, m_lastValue.constData(), int(m_lastValue.size()), SQLITE_TRANSIENT);
                const int rc = sqlite3_step(m_pageStmt);
                found = rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
                if (found > 0)
                    v = QByteArray(static_cast<const char*>(sqlite3_column_blob(m_pageStmt, 0)),
                                   sqlite3_column_bytes(m_pageStmt, 0));
                sqlite3_reset(m_pageStmt);
            }
            if (found > 0) {
                m_lastValue = v;
                m_snapshot.push_back({QString::fromUtf8(v)});
                ++got;
            } else {
                m_more = false;
            }
        }
        if (found < 0) {
            m_error = m_db->lastError();
            m_more = false;
            return -1;
        }
    }
    return got;
}

void RecordSource::fetchAll()
{
    while (m_more && fetchMore(1 << 16) > 0) {
    }
}

bool RecordSource::ensureRow(int row)
{
    while (row >= rowCount() && m_more && fetchMore(std::max(256, row - rowCount() + 1)) > 0) {
    }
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
    m_shownId = have && m_keyset ? m_keys[m_pos] : -1;
    m_shownRow = have ? row : QStringList();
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
