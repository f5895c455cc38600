#pragma once

#include <QString>

// Where the address book, its backups and everything the user writes live. A copy of the
// programs' folder (a USB stick, a build) keeps them beside the programs, as it always did. A
// package installs the programs read-only and marks their folder so (a file named "packaged"
// beside them): the user's own $XDG_DATA_HOME/NURABE/ (~/.local/share/NURABE/) holds them then.
namespace AppFolder {

bool packaged(const QString& programDir);

// The folder for the programs in `programDir`. With `make`, a packaged install's folder is made
// on first use (the user's alone), with an empty address book in it when there is none; an
// error says what could not be made.
QString dataOf(const QString& programDir, bool make, QString* error = nullptr);

} // namespace AppFolder
