#include "report/Folders.h"

#include "base/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Folders {

namespace {

const QString kApplication = QStringLiteral("NURABERP");
const QString kSection = QStringLiteral("Folders");

QString keyOf(Kind kind)
{
    return kind == Save ? QStringLiteral("Save") : QStringLiteral("Open");
}

} // namespace

QString start(const Settings& settings, Kind kind)
{
    QString last;
    if (settings.get(kApplication, kSection, keyOf(kind), QString(), &last) && !last.isEmpty() &&
        QFileInfo(last).isDir())
        return last;
    const auto first = kind == Save ? QStandardPaths::DocumentsLocation : QStandardPaths::DownloadLocation;
    for (const auto location : {first, QStandardPaths::DocumentsLocation}) {
        const QString dir = QStandardPaths::writableLocation(location);
        if (!dir.isEmpty() && QFileInfo(dir).isDir())
            return dir;
    }
    return QDir::homePath();
}

void remember(Settings& settings, Kind kind, const QString& chosenFile)
{
    if (!chosenFile.isEmpty())
        settings.save(kApplication, kSection, keyOf(kind), QFileInfo(chosenFile).absolutePath());
}

} // namespace Folders
