#include "store/PasswordChange.h"

#include "store/BackupPasswords.h"
#include "store/Database.h"
#include "store/FaultPoint.h"

#include <QFile>

namespace PasswordChange {

Result run(Database& db, const QString& backDir, const QString& oldPassword, const QString& newPassword,
           const std::function<bool()>& saveFlag, QString* error)
{
    const QString staged = db.stagePassword(oldPassword, newPassword, error);
    if (staged.isEmpty())
        return Unchanged;
    Backup::Rekeying backups;
    if (!Backup::stageRekey(backDir, oldPassword, newPassword, &backups, error)) {
        QFile::remove(staged);
        return Unchanged;
    }
    if (FaultPoint::hit("save flag") || !saveFlag()) {
        QFile::remove(staged);
        Backup::discard(backups);
        *error = QStringLiteral("cannot save the settings");
        return Unchanged;
    }
    if (!db.commitPassword(staged, oldPassword, newPassword, error)) {
        Backup::discard(backups);
        return Unchanged;
    }
    // The book is under the new password: the backups must follow now, or at the next start.
    if (!Backup::commitRekey(backDir, backups))
        Backup::settle(backDir, newPassword);
    return Changed;
}

} // namespace PasswordChange
