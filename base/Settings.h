#pragma once

#include <QString>
#include <QStringList>

// Per-user flags kept between runs: one INI file per application name under
// $XDG_CONFIG_HOME/NURABE (default ~/.config/NURABE), one INI section per section.
// Every operation reports failure; callers decide what a failure means.
class Settings {
public:
    Settings(); // the per-user folder
    explicit Settings(const QString& folder);

    QString folder() const { return m_folder; }
    QString fileOf(const QString& application) const;

    bool get(const QString& application, const QString& section, const QString& key, const QString& def,
             QString* value) const;
    bool save(const QString& application, const QString& section, const QString& key, const QString& value);
    QStringList keys(const QString& application, const QString& section) const;
    bool deleteSection(const QString& application, const QString& section);
    bool deleteKey(const QString& application, const QString& section, const QString& key);

private:
    bool remove(const QString& application, const QString& what);

    QString m_folder;
};
