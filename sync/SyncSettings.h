#pragma once

#include <QString>
#include <QUrl>

class Settings;

// Where the book syncs to, kept in the report program's settings (never the password).
namespace SyncSettings {

struct Account {
    QUrl url; // as the user typed it: the server, or an address book
    QString user;
    QUrl collection;              // the address book chosen
    QByteArray pinnedCertificate; // SHA-256 of a certificate trusted without an authority
};

Account load(const Settings& settings);
bool save(Settings& settings, const Account& account);

} // namespace SyncSettings
