#pragma once

#include <QString>

class Settings;

// Where the report program's file dialogs open: the folder chosen last time (kept in the
// program's settings), else the user's documents folder (downloads for a file to take in), else
// home. Never the working directory, which is / for a program started from the menu.
namespace Folders {

enum Kind { Save, Open };
QString start(const Settings& settings, Kind kind);
// The folder of a file the user chose, for next time.
void remember(Settings& settings, Kind kind, const QString& chosenFile);

} // namespace Folders
