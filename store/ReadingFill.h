#pragma once

#include <QList>
#include <QString>
#include <functional>

class Database;

// Readings put into the records that have none (brought in from a list without one, or typed
// without), from what `read` makes of each 氏名.
namespace ReadingFill {

struct Suggestion {
    qint64 id = 0;
    QString name;
    QString reading; // empty where nothing could be read
};

// Every record whose シメイ is empty (blanks alone count as empty) and whose 氏名 is not, in ID
// order, with the reading `read` gives; false when the book cannot be read.
bool missing(Database& db, const std::function<QString(const QString&)>& read, QList<Suggestion>* out,
             QString* error = nullptr);

// Writes the readings in one transaction, each only where its record's シメイ is still empty and
// its 氏名 still the one read (the windows may have changed either meanwhile); the number
// written, or -1 when nothing could be.
int write(Database& db, const QList<Suggestion>& suggestions, QString* error = nullptr);

} // namespace ReadingFill
