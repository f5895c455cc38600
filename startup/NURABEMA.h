#pragma once

#include "base/Message.h"
#include "base/Settings.h"
#include "startup/AppState.h"
#include "store/Backup.h"
#include "store/Database.h"

#include <functional>

// What the start-up sequence needs from the windows; the GUI library provides it, tests fake it.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    virtual Message::Answer message(const Message& m) = 0;
    // Shows the password prompt and returns once PAS_RESULT is 55 (accepted) or 13 (cancelled).
    virtual void passwordPrompt(AppState& app) = 0;
    virtual void showMainMenu() = 0;
    // Closes whatever has the address book open, so that it can be replaced; false when a
    // window stays open (its user chose to keep typing that could not be stored).
    virtual bool releaseBook() { return true; }
    // Asks, with the password prompt's look, for the password of an old address book until
    // `accepts` takes it; false when the user cancels.
    virtual bool askPassword(const std::function<bool(const QString&)>&, QString*) { return false; }
};

namespace NURABEMA {

// Runs the whole start-up; returns true when the main menu is showing, false when the program
// is to end (failure already reported, or the prompt cancelled).
bool Main(AppState& app, Settings& settings, StartupHost& host, const QString& exePath);

// Tries the database without a password and notes in the settings when it needs one (it is
// encrypted); *why tells what the open found. Returns false only when the note cannot be saved.
bool DB_PAS_CHECK(AppState& app, Settings& settings, Database::Failure* why = nullptr);

// What the prompt's ＯＫ finds with a password. A file that refuses a password which opens its
// newest backup is damaged, not asked for another password: Damaged.
Database::Failure tryPassword(const AppState& app, const QString& password);

// Offers to convert an old Jet address book in the application folder, and does it when the
// user agrees: the old file kept in the backup folder, the new one in its place under the same
// password (*password). False when the program is to end.
bool convertOldBook(AppState& app, StartupHost& host, QString* password);

// Says what the backup found; a damaged book is offered its newest backup in its place.
void backupDone(AppState& app, StartupHost& host, const Backup::Outcome& outcome);

// Offers to restore the newest backup over a damaged or foreign book and does it when the user
// agrees; true when the book was restored.
bool offerRestore(AppState& app, StartupHost& host, Database::Failure why);

QString appPathOf(const QString& exePath);
Message startupFailure();
Message launcherRetired();

} // namespace NURABEMA
