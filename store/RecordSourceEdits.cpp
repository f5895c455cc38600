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

bool RecordSource::writeFields(qint64 id, const std::vector<std::pair<QString, QString>>& values,
                               const std::vector<std::pair<QString, QString>>& shown)
{
    QString sql = QStringLiteral("UPDATE ") + Table::quoted(Table::Name) + QStringLiteral(" SET ");
    for (size_t i = 0; i < values.size(); ++i)
        sql += (i ? QStringLiteral(", ") : QString()) + Table::quoted(values[i].first) + QStringLiteral(" = ?");
    sql += QStringLiteral(" WHERE ") + Table::quoted(Table::IdField) + QStringLiteral(" = ?");
    // Each field stored must still hold what was shown (compared as bytes, not by the column's
    // collation): two windows storing one field would otherwise lose the first one's edit in
    // silence. Edits to different fields still meet.
    for (const auto& [field, value] : shown)
        sql += QStringLiteral(" AND CAST(coalesce(") + Table::quoted(field) + QStringLiteral(", '') AS BLOB) = ?");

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
    sqlite3_bind_int64(st, i++, id);
    for (const auto& [field, value] : shown) {
        const QByteArray b = value.toUtf8();
        sqlite3_bind_blob(st, i++, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return fail(m_db->lastError());
    if (sqlite3_changes(m_db->handle()) != 1) {
        QStringList now;
        if (shown.empty() || !fetchRow(id, &now))
            return fail(QStringLiteral("the record is no longer in the table"));
        // Changed elsewhere: the rest of the record shown as it now is; what was typed stays in
        // its box, and stored again it goes over the other change knowingly.
        m_shownRow = now;
        for (Binding* b : m_bindings)
            if (!b->isChanged())
                b->showValue(now.value(m_fields.indexOf(b->dataField())));
        fail(QStringLiteral("the record was changed elsewhere since it was shown"));
        m_errorCode = ChangedElsewhere;
        return false;
    }
    return tx.commit() ? true : fail(m_db->lastError());
}

bool RecordSource::storePending()
{
    std::vector<std::pair<QString, QString>> values, shown;
    std::vector<Binding*> stored;
    const bool sameRecord = hasCurrent() && m_keyset && m_shownId == m_keys[m_pos];
    for (Binding* b : m_bindings) {
        if (b->isChanged() && b->dataField() != Table::IdField && m_fields.contains(b->dataField())) {
            values.emplace_back(b->dataField(), b->editedValue());
            if (sameRecord)
                shown.emplace_back(b->dataField(), m_shownRow.value(m_fields.indexOf(b->dataField())));
            stored.push_back(b);
        }
    }
    if (values.empty())
        return true;
    if (!hasCurrent())
        return fail(QStringLiteral("no current record"));
    if (m_readOnly || !m_keyset)
        return fail(QStringLiteral("the record source cannot be updated"));
    if (!writeFields(m_keys[m_pos], values, shown))
        return false;
    for (Binding* b : stored) {
        b->setChanged(false);
        if (sameRecord)
            m_shownRow[m_fields.indexOf(b->dataField())] = b->editedValue();
    }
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
