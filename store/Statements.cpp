#include "store/Statements.h"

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

Statement search(const QString& reading, const QString& key1, const QString& key2)
{
    Statement s;
    QString cond;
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
    if (cond.isEmpty())
        return {};
    s.text = QStringLiteral("SELECT * FROM 個人住所録 WHERE ") + cond;
    return s;
}

Statement searchShown(const Statement& where)
{
    return {where.text + QStringLiteral(" Order By 個人住所録ID"), where.params};
}

Statement sort(const Statement& where, const QString& field)
{
    if (!Table::isField(field))
        return {};
    const QString by = QLatin1Char('[') + field + QLatin1Char(']');
    if (where.isEmpty())
        return {QStringLiteral("Select * From 個人住所録 Order By ") + by, {}};
    return {where.text + QStringLiteral(" Order By ") + by, where.params};
}

} // namespace Statements
