#pragma once

#include "legacy/JetReader.h"

#include <QString>
#include <QStringList>

// An old Jet address book written anew as the program's own: every row of 個人住所録 with its
// identifier, encrypted with the old database password when it had one. The new file is built
// beside its target, checked value by value against the old one, and only then renamed into
// place, so a crash leaves the target as it was and at most a temporary file.
namespace LegacyConverter {

struct Report {
    int records = 0;
    QStringList unknownTables;  // left behind, in the kept old file
    QStringList unknownColumns; // of 個人住所録, the same
};

enum Outcome { Converted, NotJet, WrongPassword, Unreadable, Failed };

// What a file is before anything is offered: not Jet at all, a Jet database that can be read
// (one to offer converting), or one that starts like Jet but cannot be read (cut short, damaged,
// claiming sizes no address book has); `why` then says how it failed.
enum Kind { NotJetFile, Convertible, UnreadableJet };
Kind probe(const QString& path, JetReader::Outcome* why = nullptr, QString* where = nullptr);
inline bool convertible(const QString& path) { return probe(path) == Convertible; }

// Where the old file is kept in the backup folder, byte for byte: "NDATA-jet.mdb", or a
// numbered name when one of that name with other contents is there.
QString keptName(const QString& backDir, const QString& jetPath);

// `typedPassword` must be the old file's database password when it has one; the new file takes
// it as its own. `target` may be the old file itself, which is then replaced. Unreadable puts
// the reason, as the user is told it, into *error.
Outcome convert(const QString& jetPath, const QString& target, const QString& typedPassword, Report* report,
                QString* error);

} // namespace LegacyConverter
