#pragma once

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

// A Jet database that libmdb can read: one to offer converting. A file that only starts like
// one (cut short, say) is not.
bool convertible(const QString& path);

// Where the old file is kept in the backup folder, byte for byte: "NDATA-jet.mdb", or a
// numbered name when one of that name with other contents is there.
QString keptName(const QString& backDir, const QString& jetPath);

// `typedPassword` must be the old file's database password when it has one; the new file takes
// it as its own. `target` may be the old file itself, which is then replaced.
Outcome convert(const QString& jetPath, const QString& target, const QString& typedPassword, Report* report,
                QString* error);

} // namespace LegacyConverter
