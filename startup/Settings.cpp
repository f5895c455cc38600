#include "startup/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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
    if (!QFileInfo::exists(file)) {
        *value = def;
        return true;
    }
    QSettings s(file, QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        return false;
    *value = s.value(section + QLatin1Char('/') + key, def).toString();
    return true;
}

bool Settings::save(const QString& application, const QString& section, const QString& key, const QString& value)
{
    if (!QDir().mkpath(m_folder))
        return false;
    QSettings s(fileOf(application), QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        return false;
    s.setValue(section + QLatin1Char('/') + key, value);
    s.sync();
    return s.status() == QSettings::NoError;
}

bool Settings::deleteSection(const QString& application, const QString& section)
{
    const QString file = fileOf(application);
    if (!QFileInfo::exists(file))
        return true;
    QSettings s(file, QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        return false;
    s.remove(section);
    s.sync();
    return s.status() == QSettings::NoError;
}
