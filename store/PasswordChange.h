#pragma once

#include <QString>
#include <functional>

class Database;

// Changes the password of the book and of every backup as one step that either happens whole or
// not at all: everything is written under the new password beside what it replaces and checked
// first; only then does the book take it, in one rename, and the backups follow. A failure before
// that rename leaves book and backups under the old password; after it the change is made, and
// what a backup could not take yet the next start finishes.
namespace PasswordChange {

enum Result { Unchanged, Changed };

// `db` holds the book exclusively. `saveFlag` records that the book needs a password; a failure
// there changes nothing either.
Result run(Database& db, const QString& backDir, const QString& oldPassword, const QString& newPassword,
           const std::function<bool()>& saveFlag, QString* error);

} // namespace PasswordChange
