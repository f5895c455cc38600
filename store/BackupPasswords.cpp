#include "store/BackupPasswords.h"

#include "base/FileOps.h"
#include "store/Backup.h"
#include "store/BookCopy.h"
#include "store/BookFile.h"
#include "store/FaultPoint.h"
#include "store/PageCheck.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>

namespace Backup {

namespace {

const QString kTag = QStringLiteral("rekey");

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Every backup once: the generations, and "NDATA.mdb" when it is a file of its own.
QStringList backups(const QString& backDir, bool* latestFollowsNewest)
{
    QStringList files = generations(backDir);
    const QString latest = latestOf(backDir);
    *latestFollowsNewest = !files.isEmpty() && sameFile(latest, files.first());
    if (!*latestFollowsNewest && QFileInfo(latest).isFile())
        files << latest;
    return files;
}

// A backup that opens with no password, in a book that now has one: the password set did not
// reach it.
bool plainAndWhole(const QString& file)
{
    return BookFile::kindOf(file) == BookFile::Plain && BookCopy::countWith(file, QString()) >= 0;
}

// Damage is not another password: a damaged copy stays where the restore passes over it.
bool damagedUnder(const QString& file, const QString& password)
{
    return password.isEmpty() ? BookFile::kindOf(file) != BookFile::Encrypted
                              : PageCheck::anyPageVerifies(file, password);
}

bool setAside(const QString& backDir, const QString& file)
{
    if (FaultPoint::hit("set aside"))
        return false;
    const QString to = setAsideName(backDir, file);
    if (!QFile::rename(file, to))
        return false;
    FileOps::syncDir(backDir);
    return true;
}

} // namespace

QString setAsideName(const QString& backDir, const QString& backup)
{
    static const QRegularExpression stamp(QStringLiteral("^NDATA-(\\d{8}-\\d{6}(-\\d+)?)\\.mdb$"));
    const auto m = stamp.match(QFileInfo(backup).fileName());
    const QString base =
        backDir + QStringLiteral("/NDATA-oldpassword-") +
        (m.hasMatch() ? m.captured(1) : QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString name = base + QStringLiteral(".mdb");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".mdb");
    return name;
}

bool stageRekey(const QString& backDir, const QString& oldPassword, const QString& newPassword, Rekeying* r,
                QString* error)
{
    *r = Rekeying();
    if (backDir.isEmpty())
        return true;
    for (const QString& file : backups(backDir, &r->latestFollowsNewest)) {
        QString from;
        if (BookCopy::countWith(file, oldPassword) >= 0)
            from = oldPassword;
        else if (!oldPassword.isEmpty() && plainAndWhole(file))
            from = QString();
        else {
            if (!damagedUnder(file, oldPassword))
                r->unopened << file;
            continue;
        }
        const QString temp = FaultPoint::hit("stage backup")
                                 ? QString()
                                 : BookCopy::rewritten(FileOps::realPath(file), from, newPassword, kTag, error);
        if (temp.isEmpty()) {
            if (error->isEmpty())
                *error = QStringLiteral("no space left on device");
            discard(*r);
            *r = Rekeying();
            return false;
        }
        r->staged.append({temp, file});
    }
    return true;
}

void discard(const Rekeying& r)
{
    for (const auto& s : r.staged)
        QFile::remove(s.first);
}

bool commitRekey(const QString& backDir, const Rekeying& r)
{
    bool ok = true;
    for (const auto& [temp, target] : r.staged) {
        if (FaultPoint::hit("commit backup") || !FileOps::replace(temp, FileOps::realPath(target)))
            ok = false;
    }
    const QStringList gens = generations(backDir);
    if (r.latestFollowsNewest && !gens.isEmpty())
        ok = !FaultPoint::hit("commit backup") && pointLatestAt(gens.first(), backDir) && ok;
    for (const QString& file : r.unopened)
        ok = setAside(backDir, file) && ok;
    return ok;
}

void settle(const QString& backDir, const QString& password)
{
    if (backDir.isEmpty())
        return;
    static const QRegularExpression staged(QStringLiteral("^\\.(NDATA.*\\.mdb)\\.rekey-[0-9a-z]+(-journal)?$"));
    for (const QString& n : QDir(backDir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto m = staged.match(n);
        if (!m.hasMatch())
            continue;
        const QString temp = backDir + QLatin1Char('/') + n;
        const QString target = backDir + QLatin1Char('/') + m.captured(1);
        // Made ready by a change that the book took: it goes in. By one the book never took: it goes.
        if (!m.captured(2).isEmpty() || BookCopy::countWith(temp, password) < 0 ||
            BookCopy::countWith(target, password) >= 0 || !FileOps::replace(temp, FileOps::realPath(target)))
            QFile::remove(temp);
    }
    bool latestFollowsNewest = false;
    const QStringList gens = generations(backDir);
    const QString latest = latestOf(backDir);
    if (QFileInfo::exists(latest) && !gens.isEmpty() && !sameFile(latest, gens.first()) &&
        BookCopy::countWith(latest, password) < 0 && BookCopy::countWith(gens.first(), password) >= 0)
        pointLatestAt(gens.first(), backDir);
    for (const QString& file : backups(backDir, &latestFollowsNewest)) {
        if (BookCopy::countWith(file, password) >= 0)
            continue;
        QString error;
        if (!password.isEmpty() && plainAndWhole(file))
            BookCopy::rekey(file, QString(), password, &error);
        else if (!damagedUnder(file, password))
            setAside(backDir, file);
    }
}

} // namespace Backup
