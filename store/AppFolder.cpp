#include "store/AppFolder.h"

#include "store/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppFolder {

bool packaged(const QString& programDir)
{
    return QFileInfo(programDir + QStringLiteral("/packaged")).isFile();
}

QString dataOf(const QString& programDir, bool make, QString* error)
{
    if (!packaged(programDir))
        return programDir;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is not to be trusted (its meaning depends on where the program
    // was started): it counts as not set, and the default under the home folder is used.
    if (home.isEmpty() || QDir::isRelativePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = home + QStringLiteral("/NURABE");
    if (!make)
        return folder;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("%1 を作れませんでした。").arg(folder);
        return folder;
    }
    // The user's alone at every start, as the backups' folder is: one the user made to bring an
    // old book over is made with the usual 0755.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString book = folder + QStringLiteral("/NDATA.mdb");
    QString why;
    if (!QFileInfo::exists(book) && !Table::createEmpty(book, &why) && error)
        *error = why;
    return folder;
}

} // namespace AppFolder
