#include "base/Settings.h"

#include "base/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The settings hold the sender's name and address and the sync server and user: private to
// their owner, as the book is (the folder is made private before anything is written in it).
bool makePrivate(const QString& file)
{
    return QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// An INI file of ours is a few kilobytes. Whatever stands in its place that is not a regular
// file of sensible size (a FIFO would hold the reader for ever) is read as no settings at all and
// is never written over.
FileOps::Standing stateOf(const QString& file)
{
    return FileOps::standing(file, 1 << 20);
}

} // namespace

Settings::Settings()
    : Settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/NURABE"))
{
}

Settings::Settings(const QString& folder) : m_folder(folder) {}

QString Settings::fileOf(const QString& application) const
{
    return m_folder + QLatin1Char('/') + application + QStringLiteral(".ini");
}

bool Settings::get(const QString& application, const QString& section, const QString& key, const QString& def,
                   QString* value) const
{
    const QString file = fileOf(application);
    if (stateOf(file) != FileOps::Standing::Regular) {
        *value = def;
        return true;
    }
    QSettings s(file, QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        return false;
    // A value with commas written without quotes (12=30,20,… by hand) is read by Qt as a list:
    // it is the same text.
    const QVariant v = s.value(section + QLatin1Char('/') + key, def);
    *value = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    return true;
}

QStringList Settings::keys(const QString& application, const QString& section) const
{
    const QString file = fileOf(application);
    if (stateOf(file) != FileOps::Standing::Regular)
        return {};
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(section);
    return s.childKeys();
}

bool Settings::save(const QString& application, const QString& section, const QString& key, const QString& value)
{
    if (!QDir().mkpath(m_folder) || stateOf(fileOf(application)) == FileOps::Standing::Other)
        return false;
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSettings s(fileOf(application), QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        return false;
    s.setValue(section + QLatin1Char('/') + key, value);
    s.sync();
    return s.status() == QSettings::NoError && makePrivate(fileOf(application));
}

bool Settings::deleteSection(const QString& application, const QString& section)
{
    return remove(application, section);
}

bool Settings::deleteKey(const QString& application, const QString& section, const QString& key)
{
    return remove(application, section + QLatin1Char('/') + key);
}

bool Settings::remove(const QString& application, const QString& what)
{
    const QString file = fileOf(application);
    const FileOps::Standing state = stateOf(file);
    if (state != FileOps::Standing::Regular)
        return state == FileOps::Standing::None;
    QSettings s(file, QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        return false;
    s.remove(what);
    s.sync();
    return s.status() == QSettings::NoError && makePrivate(file);
}
