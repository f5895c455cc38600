#pragma once

#include <QString>
#include <QStringList>

// The one table of the address book. Field order is part of the file format: statements use
// "SELECT *", the list takes field 0 as the identifier, and the grid shows columns in this order.
namespace Table {

inline const QString Name = QStringLiteral("個人住所録");
inline const QString IdField = QStringLiteral("個人住所録ID");

const QStringList& fields(); // all 16, identifier first
bool isField(const QString& name);
inline QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString createSql();

// Makes a new, empty address book; refuses to touch a file that is already there.
bool createEmpty(const QString& path, QString* error, const QString& password = QString());

} // namespace Table
