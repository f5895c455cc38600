#pragma once

#include "base/Message.h"
#include "store/Database.h"

#include <QDateTime>

// What the program says about the address book file itself: why it cannot be opened, what a
// restore did, and why a store failed. Each cause has its own words.
namespace BookMessages {

// Damaged or not an address book.
Message damaged(Database::Failure why);
// The same, with the offer to restore the backup taken at that time (Yes/No; No changes nothing).
Message offerRestore(Database::Failure why, const QDateTime& takenAt, int passedOver = 0);
Message inUse();
Message unreadable(const QString& path);
Message readOnly();
Message restored(const QString& keptAs, const QDateTime& takenAt);
// `keptAs` names where the book was moved to, when it was moved before the copy failed.
Message restoreFailed(const QString& keptAs);
Message backupFailed();

Message wrongPassword();
Message oldBookQuestion();
Message oldBookKept();
Message oldBookConverted(int records, const QStringList& notMoved, const QString& keptAs);
Message oldBookNotConverted(const QString& why);
// A file that starts like an old book but cannot be read; it is left as it is.
Message oldBookUnreadable(const QString& why);

// The line that names a store's cause after the store-failed message; empty when unknown.
QString storeCause(int sqliteCode);
// An import that wrote nothing, with its cause: the engine's code, or its words when the code
// names nothing a user can act on.
QString importFailed(int sqliteCode, const QString& engine);

} // namespace BookMessages
