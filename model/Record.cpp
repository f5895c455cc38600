/*
 * Converts between a record and a table row, the identifier first and the contact's fields after
 * it.
 */
#include "model/Record.h"

QString Record::column(int column) const
{
    if (column == 0)
        return QString::number(id);
    const int f = column - columnOf(0);
    // Columns 1 to 15 give fields 0 to 14.
    return f >= 0 && f < Contact::FieldCount ? contact.fields[f] : QString();
}

Record Record::fromRow(const QStringList& row)
{
    Record r;
    r.id = row.value(0).toLongLong();
    // A short row leaves its missing fields empty.
    for (int f = 0; f < Contact::FieldCount; ++f)
        r.contact.fields[f] = row.value(columnOf(f));
    return r;
}

QStringList Record::row() const
{
    return QStringList{QString::number(id)} + contact.fields;
}
