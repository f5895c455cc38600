#pragma once

#include <QString>

struct sqlite3;

// Copies of an address book written through SQLite, never by copying the bytes of a file that
// may be written meanwhile, and checked before anything relies on them.
namespace BookCopy {

// Opens a file on a connection of its own (read-only, keyed when the password is not empty).
sqlite3* openReadOnly(const QString& path, const QString& password);

// Counts the records with the password; -1 when the file does not open with it.
qint64 countWith(const QString& path, const QString& password);

// A whole check of the file's structure with the password: integrity_check says exactly "ok".
// *count gets the number of records when asked for.
bool intact(const QString& path, const QString& password, qint64* count = nullptr);
bool intact(sqlite3* db, qint64* count = nullptr);

// True when the file starts as an unencrypted SQLite file does.
bool plainHeader(const QString& path);

// Writes everything `source` holds into the new, empty file `temp` under `password` (plain
// when empty). The path and key are bound, never pasted into a statement.
bool exportTo(sqlite3* source, const QString& temp, const QString& password, QString* error);

// A private, empty temporary file beside `target`, named after it; empty when none can be made.
QString tempBeside(const QString& target, const QString& tag);

// The file at `path` written under `newPassword` into a temporary file beside it named with
// `tag`, checked and flushed; empty when that failed.
QString rewritten(const QString& path, const QString& oldPassword, const QString& newPassword, const QString& tag,
                  QString* error);

// Rewrites the file at `path` (a backup, say) from `oldPassword` to `newPassword`: exported to a
// temporary file, checked, flushed and renamed over it.
bool rekey(const QString& path, const QString& oldPassword, const QString& newPassword, QString* error);

} // namespace BookCopy
