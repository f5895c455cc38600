#pragma once

#include "model/Record.h"

#include <QList>
#include <QString>
#include <QStringList>

class Database;

// A record found by any part of what people remember of it: its name, reading, address,
// telephone numbers or e-mail, compared by the keys the duplicates go by, so that やまだ finds
// ﾔﾏﾀﾞ, 池尻1-2 finds 池尻一丁目二番, and 0312345678 finds 03-1234-5678.
class Find {
public:
    explicit Find(const QString& text);
    bool isEmpty() const { return m_name.isEmpty(); }
    bool matches(const Contact& c) const;

    // A record's keys, worked out once for a list searched as each character is typed.
    struct Keys {
        QString name, reading, address, mail;
        QStringList companies, phones;
    };
    static Keys keysOf(const Contact& c);
    bool matches(const Keys& k) const;

    // The book's records that match, by identifier. False when the book cannot be read.
    static bool in(Database& db, const QString& text, QList<Record>* found);

private:
    QString m_name, m_reading, m_address, m_phone, m_mail;
};
