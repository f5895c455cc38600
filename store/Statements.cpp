#include "store/Statements.h"

#include "store/Collation.h"
#include "store/Table.h"

namespace Statements {

QString allRecordsEntry()
{
    return QStringLiteral("SELECT * FROM 個人住所録 WHERE 個人住所録ID >= 0 ");
}

QString oneRecordEntry(qint64 id)
{
    // The digits follow a blank where a sign would stand, hence two spaces after "=".
    return QStringLiteral("SELECT * FROM 個人住所録 WHERE 個人住所録ID = ") + QLatin1Char(' ') + QString::number(id);
}

QString key1List()
{
    return QStringLiteral("SELECT DISTINCT 個人住所録.検索キー１ FROM 個人住所録 WHERE 0 <= 個人住所録ID ");
}

QString key2List()
{
    return QStringLiteral("SELECT DISTINCT 個人住所録.検索キー２ FROM 個人住所録 WHERE 0 <= 個人住所録ID ");
}

QString readingList()
{
    return QStringLiteral("SELECT DISTINCT 個人住所録.シメイ FROM 個人住所録 WHERE 0 <= 個人住所録ID ");
}

QString wholeTable()
{
    return Table::Name;
}

QString showAll()
{
    return QStringLiteral("SELECT * FROM 個人住所録 WHERE 個人住所録ID > 0");
}

namespace {

// The condition of a search on these values, each bound to a placeholder; empty when none is given.
Statement condition(const QString& reading, const QString& key1, const QString& key2)
{
    Statement s;
    QString& cond = s.text;
    const std::pair<QString, QString> terms[] = {{QStringLiteral("シメイ = "), reading},
                                                 {QStringLiteral("検索キー１ = "), key1},
                                                 {QStringLiteral("検索キー２ = "), key2}};
    for (const auto& [field, value] : terms) {
        if (value.isEmpty())
            continue;
        if (!cond.isEmpty())
            cond += QStringLiteral(" AND ");
        cond += field + QLatin1Char('?');
        s.params << value;
    }
    return s;
}

// The records of `where` by a key computed from their fields, then by identifier, so that records
// alike stay in the order they were entered. Only the identifiers are sorted, each with its key,
// and the records then read by their identifier in that order: a sort is held in memory (nothing
// of an encrypted book may reach the disk as plain text), and this holds a few dozen bytes for a
// record, not all of it. The limit keeps SQLite from folding the sort back into the outer query.
Statement byKey(const Statement& where, const QString& key)
{
    const QString id = QLatin1Char('[') + Table::IdField + QLatin1Char(']');
    const QString filter = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.text;
    return {
        QStringLiteral("SELECT t.* FROM (SELECT %1 AS i FROM %2%3 ORDER BY %4, %1 LIMIT -1) AS s CROSS JOIN %2 AS t "
                       "ON t.%1 = s.i")
            .arg(id, Table::quoted(Table::Name), filter, key),
        where.params};
}

} // namespace

Statement search(const QString& reading, const QString& key1, const QString& key2)
{
    Statement s = condition(reading, key1, key2);
    if (s.isEmpty())
        return {};
    s.text = QStringLiteral("SELECT * FROM 個人住所録 WHERE ") + s.text;
    return s;
}

Statement byReading(const QString& key1, const QString& key2)
{
    return byKey(condition(QString(), key1, key2), Collation::KeyFunction + QStringLiteral("([シメイ])"));
}

Statement byPostal(const QString& key1, const QString& key2)
{
    return byKey(condition(QString(), key1, key2), Collation::PostalKeyFunction + QStringLiteral("([郵便番号])"));
}

Statement searchShown(const Statement& where)
{
    return {where.text + QStringLiteral(" Order By 個人住所録ID"), where.params};
}

Statement sort(const Statement& where, const QString& field)
{
    if (!Table::isField(field))
        return {};
    // Postal codes in the order of their digits, however each was typed (1000005 after 100-0001).
    const QString by = field == QStringLiteral("郵便番号")
                           ? Collation::PostalKeyFunction + QStringLiteral("([郵便番号])")
                           : QLatin1Char('[') + field + QLatin1Char(']');
    if (where.isEmpty())
        return {QStringLiteral("Select * From 個人住所録 Order By ") + by, {}};
    return {where.text + QStringLiteral(" Order By ") + by, where.params};
}

} // namespace Statements
