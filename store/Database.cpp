#include "store/Database.h"

#include "store/Connect.h"
#include "store/Table.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <map>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray digestOf(const QString& path, const QString& password)
{
    // Salted with the path so the digest says nothing that a bare hash of the password would.
    return QCryptographicHash::hash(path.toUtf8() + '\0' + password.toUtf8(), QCryptographicHash::Sha256);
}

// Keyed by path and digest; entries expire with the last record source that used them.
std::map<std::pair<QString, QByteArray>, std::weak_ptr<Database>>& pool()
{
    static std::map<std::pair<QString, QByteArray>, std::weak_ptr<Database>> p;
    return p;
}

// The last shared connection that fell out of use, kept keyed but without its hold, so that
// the next window opened with the same password does not pay the key derivation again.
struct Idle {
    std::pair<QString, QByteArray> key;
    std::unique_ptr<Database> db;
};

Idle& idle()
{
    static Idle i;
    return i;
}

bool fileId(const QString& path, quint64* dev, quint64* ino)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return true;
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

Database::~Database()
{
    closeConnection();
}

void Database::closeConnection()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

std::shared_ptr<Database> Database::open(const QString& path, const QString& password, Mode mode, QString* error)
{
    QString dummy;
    QString& err = error ? *error : dummy;
    const QString abs = QFileInfo(path).absoluteFilePath();
    const auto key = std::make_pair(abs, digestOf(abs, password));
    if (mode == Shared) {
        auto it = pool().find(key);
        if (it != pool().end()) {
            if (auto db = it->second.lock())
                return db;
            pool().erase(it);
        }
    }
    if (!QFileInfo(abs).isFile()) {
        err = QString::fromLatin1(NotFound);
        return nullptr;
    }
    if (mode == Shared && idle().db && idle().key == key) {
        std::unique_ptr<Database> db = std::move(idle().db);
        if (!db->m_hold.take(abs, Hold::Shared)) {
            idle().db = std::move(db);
            err = QString::fromLatin1(Locked);
            return nullptr;
        }
        // A file renamed over this one (a password change) needs a connection of its own.
        if (db->stillSameFile()) {
            std::shared_ptr<Database> shared = share(db.release());
            pool()[key] = shared;
            return shared;
        }
    }
    std::unique_ptr<Database> db = connectNew(abs, password, mode, &err);
    if (!db)
        return nullptr;
    if (mode == Exclusive)
        return std::shared_ptr<Database>(db.release());
    std::shared_ptr<Database> shared = share(db.release());
    pool()[key] = shared;
    return shared;
}

// A connection of its own with its hold, the password proved; the pool is not consulted.
std::unique_ptr<Database> Database::connectNew(const QString& absPath, const QString& password, Mode mode,
                                               QString* error)
{
    std::unique_ptr<Database> db(new Database);
    db->m_path = absPath;
    db->m_mode = mode;
    if (!db->m_hold.take(absPath, mode == Exclusive ? Hold::Exclusive : Hold::Shared)) {
        *error = QString::fromLatin1(Locked);
        return nullptr;
    }
    if (!db->connect(password, error))
        return nullptr;
    db->m_passwordDigest = digestOf(absPath, password);
    return db;
}

std::shared_ptr<Database> Database::share(Database* db)
{
    return std::shared_ptr<Database>(db, &Database::retire);
}

void Database::retire(Database* db)
{
    db->m_hold.release();
    idle().key = std::make_pair(db->m_path, db->m_passwordDigest);
    idle().db.reset(db);
}

bool Database::stillSameFile() const
{
    quint64 dev = 0, ino = 0;
    return fileId(m_path, &dev, &ino) && dev == m_device && ino == m_inode;
}

bool Database::connect(const QString& password, QString* error)
{
    const QByteArray p = QFile::encodeName(m_path);
    // Never SQLITE_OPEN_CREATE: a missing address book is an error, not a new empty one.
    if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *error = lastError();
        closeConnection();
        return false;
    }
    if (!password.isEmpty()) {
        const QByteArray k = password.toUtf8();
        if (sqlite3_key(m_db, k.constData(), int(k.size())) != SQLITE_OK) {
            *error = lastError();
            closeConnection();
            return false;
        }
    }
    sqlite3_busy_timeout(m_db, 3000);
    // The first read derives the key and proves the password and the file; a wrong password, a
    // damaged file and a foreign one all fail here rather than later as an empty result.
    sqlite3_stmt* st = nullptr;
    const QByteArray check = QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' "
                                            "AND name='%1'")
                                 .arg(Table::Name)
                                 .toUtf8();
    int rc = sqlite3_prepare_v2(m_db, check.constData(), -1, &st, nullptr);
    bool ours = false;
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        ours = sqlite3_column_int(st, 0) == 1;
    if (!ours)
        *error = rc == SQLITE_OK && sqlite3_errcode(m_db) == SQLITE_ROW ? QStringLiteral("not an address book")
                                                                        : lastError();
    sqlite3_finalize(st);
    if (!ours || !exec("PRAGMA synchronous = FULL", error)) {
        closeConnection();
        return false;
    }
    fileId(m_path, &m_device, &m_inode);
    return true;
}

bool Database::openTest(const QString& path, const QString& connect)
{
    QString password;
    if (!Connect::password(connect, &password))
        return false;
    // A fresh connection, not the pool: the test must see what the file says now. Once it has
    // passed, it is kept for the first window that opens with the same password.
    const QString abs = QFileInfo(path).absoluteFilePath();
    QString err;
    std::unique_ptr<Database> db = QFileInfo(abs).isFile() ? connectNew(abs, password, Shared, &err) : nullptr;
    if (!db)
        return false;
    retire(db.release());
    return true;
}

bool Database::passwordIs(const QString& password) const
{
    return sameBytes(m_passwordDigest, digestOf(m_path, password));
}

namespace {

// Opens the file with the password on a connection of its own and counts its records;
// -1 when it does not open.
qint64 countWith(const QString& path, const QString& password)
{
    sqlite3* db = nullptr;
    qint64 n = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const QByteArray k = password.toUtf8();
        if (!k.isEmpty())
            sqlite3_key(db, k.constData(), int(k.size()));
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(Table::Name).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

bool plainHeader(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

bool syncPath(const QString& path, bool directory)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), (directory ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool Database::changePassword(const QString& oldPassword, const QString& newPassword, QString* error)
{
    if (m_mode != Exclusive || !m_db || !m_hold.held()) {
        *error = QStringLiteral("the database is not held exclusively");
        return false;
    }
    if (!passwordIs(oldPassword)) {
        *error = QStringLiteral("the old password does not match");
        return false;
    }
    const QFileInfo info(m_path);
    const QString temp = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".new");
    QFile::remove(temp); // left by a change that was cut short; the database itself is whole

    const qint64 before = countWith(m_path, oldPassword);
    auto abandon = [&](const QString& why) {
        exec("DETACH DATABASE rekeyed");
        QFile::remove(temp);
        *error = why;
        return false;
    };
    // An empty file is a new database to SQLite; this connection was opened without the right
    // to create one, so that a missing address book is never made anew by accident.
    if (QFile empty(temp); !empty.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return abandon(QStringLiteral("cannot create the new copy"));
    // The path and the key are bound, never pasted into the statement.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, "ATTACH DATABASE ?1 AS rekeyed KEY ?2", -1, &st, nullptr) != SQLITE_OK)
        return abandon(lastError());
    const QByteArray t = QFile::encodeName(temp);
    const QByteArray k = newPassword.toUtf8();
    sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return abandon(lastError());
    if (!exec("SELECT sqlcipher_export('rekeyed')", error) || !exec("DETACH DATABASE rekeyed", error))
        return abandon(*error);

    if (before < 0 || countWith(temp, newPassword) != before || plainHeader(temp) != newPassword.isEmpty())
        return abandon(QStringLiteral("the new copy does not check out"));
    if (!syncPath(temp, false))
        return abandon(QStringLiteral("cannot write the new copy to disk"));

    closeConnection();
    const bool renamed = ::rename(t.constData(), QFile::encodeName(m_path).constData()) == 0;
    if (!renamed)
        QFile::remove(temp);
    syncPath(info.absolutePath(), true);
    const QString inForce = renamed ? newPassword : oldPassword;
    QString reopenError;
    if (!connect(inForce, &reopenError)) {
        *error = reopenError;
        return false;
    }
    m_passwordDigest = digestOf(m_path, inForce);
    if (!renamed) {
        *error = QStringLiteral("cannot replace the database file");
        return false;
    }
    if (oldPassword != newPassword && countWith(m_path, oldPassword) >= 0) {
        *error = QStringLiteral("the old password still opens the file");
        return false;
    }
    return true;
}

bool Database::exec(const char* sql, QString* error)
{
    char* msg = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(msg ? msg : "error");
    sqlite3_free(msg);
    return false;
}

QString Database::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
}
