// The record source's writes: storing the bound controls, adding and deleting rows. Each is one
// transaction, so a crash at any moment leaves every record either before or after it.
#include "store/RecordSource.h"

#include "store/Table.h"

#include <sqlite3.h>

namespace {

// Commits on success, rolls back otherwise, so no half-made change is ever visible.
class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db), m_open(db.exec("BEGIN IMMEDIATE")) {}
    ~Transaction()
    {
        if (m_open)
            m_db.exec("ROLLBACK");
    }
    bool isOpen() const { return m_open; }
    bool commit()
    {
        m_open = !m_db.exec("COMMIT");
        return !m_open;
    }

private:
    Database& m_db;
    bool m_open;
};

} // namespace

bool RecordSource::writeFields(qint64 id, const std::vector<std::pair<QString, QString>>& values)
{
    QString sql = QStringLiteral("UPDATE ") + Table::quoted(Table::Name) + QStringLiteral(" SET ");
    for (size_t i = 0; i < values.size(); ++i)
        sql += (i ? QStringLiteral(", ") : QString()) + Table::quoted(values[i].first) + QStringLiteral(" = ?");
    sql += QStringLiteral(" WHERE ") + Table::quoted(Table::IdField) + QStringLiteral(" = ?");

    Transaction tx(*m_db);
    if (!tx.isOpen())
        return fail(m_db->lastError());
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db->handle(), text.constData(), -1, &st, nullptr) != SQLITE_OK)
        return fail(m_db->lastError());
    int i = 1;
    for (const auto& [field, v] : values) {
        const QByteArray b = v.toUtf8();
        sqlite3_bind_text(st, i++, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    sqlite3_bind_int64(st, i, id);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return fail(m_db->lastError());
    if (sqlite3_changes(m_db->handle()) != 1)
        return fail(QStringLiteral("the record is no longer in the table"));
    return tx.commit() ? true : fail(m_db->lastError());
}

bool RecordSource::storePending()
{
    std::vector<std::pair<QString, QString>> values;
    std::vector<Binding*> stored;
    for (Binding* b : m_bindings) {
        if (b->isChanged() && b->dataField() != Table::IdField && m_fields.contains(b->dataField())) {
            values.emplace_back(b->dataField(), b->editedValue());
            stored.push_back(b);
        }
    }
    if (values.empty())
        return true;
    if (!hasCurrent())
        return fail(QStringLiteral("no current record"));
    if (m_readOnly || !m_keyset)
        return fail(QStringLiteral("the record source cannot be updated"));
    if (!writeFields(m_keys[m_pos], values))
        return false;
    for (Binding* b : stored)
        b->setChanged(false);
    return true;
}

bool RecordSource::addNew()
{
    if (!m_db || m_readOnly || !m_keyset)
        return fail(QStringLiteral("the record source cannot be updated"));
    m_adding = true;
    return true;
}

bool RecordSource::update()
{
    if (!m_adding)
        return fail(QStringLiteral("no record is being added"));
    m_adding = false;
    fetchAll(); // the new row goes after every row of the result, not into the middle of a read
    Transaction tx(*m_db);
    const QByteArray sql =
        (QStringLiteral("INSERT INTO ") + Table::quoted(Table::Name) + QStringLiteral(" DEFAULT VALUES")).toUtf8();
    if (!tx.isOpen() || !m_db->exec(sql.constData()) || !tx.commit())
        return fail(m_db->lastError());
    const bool wasEmpty = rowCount() == 0;
    m_keys.push_back(sqlite3_last_insert_rowid(m_db->handle()));
    // On an empty result the new row becomes current; otherwise the current row stays, and the
    // bound controls keep whatever the user typed into them.
    if (wasEmpty) {
        m_pos = 0;
        m_bof = m_eof = m_deleted = false;
    }
    return true;
}

bool RecordSource::deleteRow()
{
    if (!hasCurrent())
        return fail(QStringLiteral("no current record"));
    if (m_readOnly || !m_keyset)
        return fail(QStringLiteral("the record source cannot be updated"));
    Transaction tx(*m_db);
    const QByteArray sql = QStringLiteral("DELETE FROM %1 WHERE %2 = %3")
                               .arg(Table::quoted(Table::Name), Table::quoted(Table::IdField))
                               .arg(m_keys[m_pos])
                               .toUtf8();
    if (!tx.isOpen() || !m_db->exec(sql.constData()) || !tx.commit())
        return fail(m_db->lastError());
    m_keys.erase(m_keys.begin() + m_pos);
    m_deleted = true;
    // What was typed into the deleted record goes with it.
    for (Binding* b : m_bindings)
        b->setChanged(false);
    return true;
}

bool RecordSource::updateRecord()
{
    if (!hasCurrent())
        return fail(QStringLiteral("no current record"));
    return storePending();
}

bool RecordSource::updateControls()
{
    if (!hasCurrent())
        return fail(QStringLiteral("no current record"));
    showCurrent();
    return true;
}
