#pragma once

#include "sync/Syncer.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTreeWidget;
class Settings;

// 同期: the book and an address book on the user's CardDAV server. The server, user and address
// book are kept in the report program's settings, the password in the desktop's keyring (or
// nowhere, when none runs). The values a sync replaced because the server's changed too are
// listed, each to be put back.
class SyncPage : public QWidget {
    Q_OBJECT
public:
    SyncPage(const QString& bookPath, const QString& bookPassword, Settings& settings, QWidget* parent = nullptr);

    // 接続テスト: finds the address books and offers them; false when none was found.
    bool testConnection();
    // 同期: one sync, asking before deleting more than half of either side.
    Syncer::Outcome synchronize();

signals:
    void synced(); // the book changed: what the other pages show may be out of date

private:
    std::unique_ptr<DavClient> client(const QUrl& url);
    void doneConnecting();
    bool ready(QString* why) const;
    void remember();
    void showConflicts();
    void restoreConflict();

    class QProgressDialog* m_connecting = nullptr;
    QString m_bookPath;
    QString m_bookPassword;
    Settings& m_settings;
    QLineEdit* m_url;
    QLineEdit* m_user;
    class PasswordBox* m_password;
    QLineEdit* m_pin;
    QComboBox* m_books;
    QLabel* m_status;
    QLabel* m_keyring;
    QProgressBar* m_progress;
    QTreeWidget* m_conflicts;
};
