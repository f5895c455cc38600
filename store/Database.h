#pragma once

#include "store/Hold.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct sqlite3;

// One open connection to the address book with its hold. Shared opens with the same file and
// password share one connection, so SQLCipher's slow key derivation is paid once per process and
// password, not once per record source. An exclusive open is never shared.
class Database {
public:
    enum Mode { Shared, Exclusive };

    // Why an open failed, told apart so that each can be said plainly. A wrong password and a
    // damaged encrypted file look the same to SQLCipher: both are Password.
    enum Failure { None, NotFound, NotAFile, Unreadable, InUse, Password, Damaged, Foreign };

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Fails for a missing file, a wrong password, a damaged or foreign file, or a conflicting
    // hold; *why says which, *detail the engine's words, never the password.
    static std::shared_ptr<Database> open(const QString& path, const QString& password, Mode mode,
                                          Failure* why = nullptr, QString* detail = nullptr);
    // Opens with a direct connect text and drops the connection at once: only a test.
    static Failure test(const QString& path, const QString& connect);
    static bool openTest(const QString& path, const QString& connect) { return test(path, connect) == None; }
    // Forgets the connection kept for the next window, so that nothing has the file open.
    static void dropIdle();

    sqlite3* handle() const { return m_db; }
    // A second, read-only connection to the same file for long reads on another thread, so
    // that they never stand in the way of this one. Opened at the first call and kept.
    sqlite3* sideHandle(const QString& password);
    QString path() const { return m_path; }
    Mode mode() const { return m_mode; }
    bool passwordIs(const QString& password) const;
    // The file or its folder cannot be written: every store will fail.
    bool isReadOnly() const { return m_readOnly; }

    // Replaces the password of a database held exclusively: the file is written anew under the
    // new password beside the old one, checked, and renamed over it, so that at any moment the
    // file on disk opens with either the old or the new password and holds every record.
    // An empty new password leaves a plain file.
    bool changePassword(const QString& oldPassword, const QString& newPassword, QString* error);
    // The change in two halves, for a caller that has more to make ready before the book takes
    // the new password: the book written under it into a checked temporary file beside it (empty
    // when that failed, nothing changed), then that file renamed over the book. commitPassword
    // is false only when the book is still under the old password.
    QString stagePassword(const QString& oldPassword, const QString& newPassword, QString* error);
    bool commitPassword(const QString& staged, const QString& oldPassword, const QString& newPassword, QString* error);

    bool exec(const char* sql, QString* error = nullptr);
    QString lastError() const;

private:
    Database() = default;
    Failure connect(const QString& password, QString* error);
    void closeConnection();
    bool stillSameFile() const;
    static std::unique_ptr<Database> connectNew(const QString& realPath, const QString& password, Mode mode,
                                                Failure* why, QString* error);
    static std::shared_ptr<Database> share(Database* db);
    static void retire(Database* db);

    QString m_path;
    Mode m_mode = Shared;
    Hold m_hold;
    sqlite3* m_db = nullptr;
    sqlite3* m_side = nullptr;
    QByteArray m_passwordDigest;       // to compare a typed old password; the password itself is not kept
    quint64 m_device = 0, m_inode = 0; // the file this connection reads, to notice a replaced one
    bool m_readOnly = false;
};
