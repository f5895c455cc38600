#pragma once

#include <QString>
#include <QStringList>

// A statement text with the values bound to its "?" placeholders. Search values travel as
// parameters, never inside the text, so a reading such as O'Brien is searched for like any other.
struct Statement {
    QString text;
    QStringList params;
    bool isEmpty() const { return text.isEmpty(); }
    bool operator==(const Statement&) const = default;
};

namespace Statements {

QString allRecordsEntry();
QString oneRecordEntry(qint64 id);
QString key1List();
QString key2List();
QString readingList();
QString wholeTable();
QString showAll();

// Empty when no value is given. Values are the reading, key 1 and key 2, in that order.
Statement search(const QString& reading, const QString& key1, const QString& key2);
Statement searchShown(const Statement& where);
// Every record, or those with these search keys, in an order of its own: by the reading as the
// 50音 orders it, or by the postal code's digits however it was typed; records alike in the order
// they were entered.
Statement byReading(const QString& key1, const QString& key2);
Statement byPostal(const QString& key1, const QString& key2);
// Empty text when the field is not one of the table's.
Statement sort(const Statement& where, const QString& field);

} // namespace Statements
