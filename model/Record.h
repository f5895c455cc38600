#pragma once

#include "model/Contact.h"

#include <QStringList>

// One record of the address book: its identifier and its contact (the table's other fifteen fields
// by name, with its 宛名の詳細 and 年賀状 marks where they were read). The table orders a row with
// the identifier first and the contact's fields after it in theirs: a row becomes a record here,
// and nowhere else.
struct Record {
    qint64 id = 0;
    Contact contact;

    const QString& operator[](Contact::Field f) const { return contact[f]; }
    QString& operator[](Contact::Field f) { return contact[f]; }

    // The table's column of a contact's field; the identifier is column 0.
    static constexpr int columnOf(int field) { return field + 1; }
    // The table's column: the identifier, or a contact's field; empty past them.
    QString column(int column) const;
    static Record fromRow(const QStringList& row);
    QStringList row() const;
};
