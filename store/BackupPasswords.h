#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The backups' part in a password change. Every backup is written under the new password
// beside itself before the book takes it; once the book has, the copies are renamed into place.
// A start finishes what a kill or a failed rename left: an old password must open nothing once
// the change is done.
namespace Backup {

struct Rekeying {
    QList<QPair<QString, QString>> staged; // the copy under the new password, and the backup it replaces
    QStringList unopened;                  // under some other password: set aside once the change is made
    bool latestFollowsNewest = false;      // "NDATA.mdb" is a second name of the newest generation
};

// Writes and checks the copies; false (with nothing left behind) when one cannot be made.
bool stageRekey(const QString& backDir, const QString& oldPassword, const QString& newPassword, Rekeying* r,
                QString* error);
void discard(const Rekeying& r);
// Puts the copies in place and sets aside the backups no password known here opens. False when
// some step failed; what it left is finished by settle().
bool commitRekey(const QString& backDir, const Rekeying& r);

// With the password the book opened with: copies a change had made ready go into place, those of
// a change that never happened go; a backup without a password is given this one; one under
// another password is set aside under a name that says so, never restored from; a damaged one
// is left for the restore to pass over.
void settle(const QString& backDir, const QString& password);

// The name a backup under another password is set aside as.
QString setAsideName(const QString& backDir, const QString& backup);

} // namespace Backup
