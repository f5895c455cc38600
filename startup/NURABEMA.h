#pragma once

#include "startup/AppState.h"
#include "startup/Message.h"
#include "startup/Settings.h"

// What the start-up sequence needs from the windows; the GUI library provides it, tests fake it.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    virtual void message(const Message& m) = 0;
    // Shows the password prompt and returns once PAS_RESULT is 55 (accepted) or 13 (cancelled).
    virtual void passwordPrompt(AppState& app) = 0;
    virtual void showMainMenu() = 0;
};

namespace NURABEMA {

// Runs the whole start-up; returns true when the main menu is showing, false when the program
// is to end (failure already reported, or the prompt cancelled).
bool Main(AppState& app, Settings& settings, StartupHost& host, const QString& exePath);

// Tries the database without a password and notes a refusal in the settings. Returns false only
// when that note cannot be saved.
bool DB_PAS_CHECK(AppState& app, Settings& settings);

// Copies a file so that the target is either the old copy or the complete new one, never a
// half-written mix; the new copy is on disk before it replaces the old.
bool copyReplacing(const QString& from, const QString& to);

QString appPathOf(const QString& exePath);
Message startupFailure();
Message launcherRetired();

} // namespace NURABEMA
