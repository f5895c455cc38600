#include "store/Database.h"

#include "base/Secret.h"

#include "base/FileOps.h"
#include "store/BookCopy.h"
#include "store/BookFile.h"
#include "store/CipherKey.h"
#include "store/Collation.h"
#include "store/Connect.h"
#include "store/FaultPoint.h"
#include "store/PageCheck.h"
#include "store/Table.h"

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
    return CipherKey::passwordDigest(path.toUtf8() + '\0', password);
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
    sqlite3_close_v2(m_side);
    m_side = nullptr;
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

std::shared_ptr<Database> Database::open(const QString& path, const QString& password, Mode mode, Failure* why,
                                         QString* detail)
{
    Failure dummyWhy;
    QString dummyDetail;
    Failure& f = why ? *why : dummyWhy;
    QString& err = detail ? *detail : dummyDetail;
    f = None;
    // A linked book is read, locked and rewritten where it really is.
    const QString real = FileOps::realPath(path);
    const auto key = std::make_pair(real, digestOf(real, password));
    if (mode == Shared) {
        auto it = pool().find(key);
        if (it != pool().end()) {
            if (auto db = it->second.lock())
                return db;
            pool().erase(it);
        }
    }
    if (const BookFile::Kind k = BookFile::kindOf(real);
        k == BookFile::Missing || k == BookFile::NotAFile || k == BookFile::Unreadable) {
        f = k == BookFile::Missing ? NotFound : k == BookFile::NotAFile ? NotAFile : Unreadable;
        err = QStringLiteral("not a file");
        return nullptr;
    }
    if (mode == Shared && idle().db && idle().key == key) {
        std::unique_ptr<Database> db = std::move(idle().db);
        if (!db->m_hold.take(real, Hold::Shared)) {
            idle().db = std::move(db);
            f = InUse;
            err = QStringLiteral("held exclusively elsewhere");
            return nullptr;
        }
        // A file renamed over this one (a password change) needs a connection of its own.
        if (db->stillSameFile()) {
            std::shared_ptr<Database> shared = share(db.release());
            pool()[key] = shared;
            return shared;
        }
    }
    std::unique_ptr<Database> db = connectNew(real, password, mode, &f, &err);
    if (!db)
        return nullptr;
    if (mode == Exclusive)
        return std::shared_ptr<Database>(db.release());
    std::shared_ptr<Database> shared = share(db.release());
    pool()[key] = shared;
    return shared;
}

// A connection of its own with its hold, the password proved; the pool is not consulted.
std::unique_ptr<Database> Database::connectNew(const QString& realPath, const QString& password, Mode mode,
                                               Failure* why, QString* error)
{
    std::unique_ptr<Database> db(new Database);
    db->m_path = realPath;
    db->m_mode = mode;
    if (!db->m_hold.take(realPath, mode == Exclusive ? Hold::Exclusive : Hold::Shared)) {
        *why = InUse;
        *error = QStringLiteral("held elsewhere");
        return nullptr;
    }
    *why = db->connect(password, error);
    if (*why != None) {
        // Nothing opened: no lock file of ours is left beside a file that is not a book.
        db->m_hold.releaseAndTidy();
        return nullptr;
    }
    db->m_passwordDigest = digestOf(realPath, password);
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

void Database::dropIdle()
{
    idle().db.reset();
}

bool Database::stillSameFile() const
{
    quint64 dev = 0, ino = 0;
    return fileId(m_path, &dev, &ino) && dev == m_device && ino == m_inode;
}

namespace {

// What an engine error says about the file, read together with how the file looks.
Database::Failure classify(int code, const QString& path, const QString& password)
{
    const bool withPassword = !password.isEmpty();
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return Database::InUse;
    switch (BookFile::kindOf(path)) {
    case BookFile::Missing:
        return Database::NotFound;
    case BookFile::NotAFile:
        return Database::NotAFile;
    case BookFile::Unreadable:
        return Database::Unreadable;
    case BookFile::Encrypted:
        // A structure found broken past the first page means the key opened the file. A first
        // page that fails its code fails the open as a wrong key does; but under a wrong key no
        // page verifies, while a damaged first page (or salt, against the one kept) leaves the
        // others verifying under the right one.
        if (withPassword && code == SQLITE_CORRUPT)
            return Database::Damaged;
        if (withPassword && PageCheck::anyPageVerifies(path, password))
            return Database::Damaged;
        if (withPassword) {
            const QByteArray kept = PageCheck::keptSalt(path);
            if (!kept.isEmpty() && kept != PageCheck::saltOf(path) && PageCheck::anyPageVerifies(path, password, kept))
                return Database::Damaged;
        }
        return Database::Password;
    case BookFile::Plain:
        // A key given for a plain file is refused as a wrong key would be.
        if (withPassword && code == SQLITE_NOTADB)
            return Database::Password;
        return code == SQLITE_CANTOPEN || code == SQLITE_PERM ? Database::Unreadable : Database::Damaged;
    case BookFile::Jet:
        return Database::Foreign;
    case BookFile::Empty:
    case BookFile::Truncated:
    case BookFile::Garbage:
        break;
    }
    return Database::Damaged;
}

qint64 pragmaInt(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

} // namespace

Database::Failure Database::connect(const QString& password, QString* error)
{
    const QByteArray p = QFile::encodeName(m_path);
    auto failWith = [&](Failure f) {
        *error = lastError();
        closeConnection();
        return f;
    };
    // The key is derived here rather than by SQLCipher, so that the backup and its checks can
    // use it again.
    const QByteArray raw = password.isEmpty() || BookCopy::plainHeader(m_path)
                               ? QByteArray()
                               : CipherKey::rawFor(password, PageCheck::saltOf(m_path));
    // The first read proves the password and the file; a wrong password, a damaged file and a
    // foreign one all fail here rather than later as an empty result.
    bool ours = false;
    constexpr int kNotKeyed = -1;
    auto keyAndCheck = [&](const QByteArray& key) {
        // Never SQLITE_OPEN_CREATE: a missing address book is an error, not a new empty one.
        if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
            return sqlite3_errcode(m_db);
        if (!key.isEmpty() && sqlite3_key(m_db, key.constData(), int(key.size())) != SQLITE_OK)
            return kNotKeyed;
        sqlite3_busy_timeout(m_db, 3000);
        Collation::install(m_db);
        sqlite3_stmt* st = nullptr;
        const QByteArray check = QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' "
                                                "AND name='%1'")
                                     .arg(Table::Name)
                                     .toUtf8();
        int rc = sqlite3_prepare_v2(m_db, check.constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW)
            ours = sqlite3_column_int(st, 0) == 1;
        sqlite3_finalize(st);
        return rc == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(m_db);
    };
    int rc = keyAndCheck(raw.isEmpty() ? Secret::Utf8(password).bytes() : raw);
    // A book written with other settings than ours still opens with its password, as SQLCipher
    // derives it.
    if (rc == SQLITE_NOTADB && !raw.isEmpty()) {
        closeConnection();
        rc = keyAndCheck(Secret::Utf8(password).bytes());
    } else if (rc == SQLITE_OK) {
        CipherKey::keep(password, raw);
    }
    if (rc == kNotKeyed)
        return failWith(Damaged);
    if (rc != SQLITE_OK)
        return failWith(classify(rc, m_path, password));
    if (!ours) {
        closeConnection();
        *error = QStringLiteral("not an address book");
        return Foreign;
    }
    // A file cut short after its first page opens, and fails only where the pages are missing.
    const qint64 pages = pragmaInt(m_db, "PRAGMA page_count"), pageSize = pragmaInt(m_db, "PRAGMA page_size");
    if (pages < 0 || pageSize < 0 || pages * pageSize > QFileInfo(m_path).size()) {
        closeConnection();
        *error = QStringLiteral("file is shorter than its pages");
        return Damaged;
    }
    if (!exec("PRAGMA synchronous = FULL", error)) {
        closeConnection();
        return Damaged;
    }
    m_readOnly = sqlite3_db_readonly(m_db, "main") == 1 ||
                 ::access(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), W_OK) != 0;
    fileId(m_path, &m_device, &m_inode);
    if (!password.isEmpty())
        PageCheck::keepSalt(m_path);
    return None;
}

Database::Failure Database::test(const QString& path, const QString& connect)
{
    QString password;
    if (!Connect::password(connect, &password))
        return Password;
    // A fresh connection, not the pool: the test must see what the file says now. Once it has
    // passed, it is kept for the first window that opens with the same password.
    const QString real = FileOps::realPath(path);
    if (const BookFile::Kind k = BookFile::kindOf(real);
        k == BookFile::Missing || k == BookFile::NotAFile || k == BookFile::Unreadable)
        return k == BookFile::Missing ? NotFound : k == BookFile::NotAFile ? NotAFile : Unreadable;
    Failure why = None;
    QString err;
    std::unique_ptr<Database> db = connectNew(real, password, Shared, &why, &err);
    if (!db)
        return why;
    retire(db.release());
    return None;
}

sqlite3* Database::sideHandle(const QString& password)
{
    if (!m_side && passwordIs(password))
        m_side = BookCopy::openReadOnly(m_path, password);
    return m_side;
}

bool Database::passwordIs(const QString& password) const
{
    return sameBytes(m_passwordDigest, digestOf(m_path, password));
}

bool Database::changePassword(const QString& oldPassword, const QString& newPassword, QString* error)
{
    const QString staged = stagePassword(oldPassword, newPassword, error);
    return !staged.isEmpty() && commitPassword(staged, oldPassword, newPassword, error);
}

QString Database::stagePassword(const QString& oldPassword, const QString& newPassword, QString* error)
{
    if (m_mode != Exclusive || !m_db || !m_hold.held()) {
        *error = QStringLiteral("the database is not held exclusively");
        return {};
    }
    if (!passwordIs(oldPassword)) {
        *error = QStringLiteral("the old password does not match");
        return {};
    }
    const qint64 before = BookCopy::countWith(m_path, oldPassword);
    // An empty file is a new database to SQLite; this connection was opened without the right
    // to create one, so that a missing address book is never made anew by accident.
    const QString temp = BookCopy::tempBeside(m_path, QStringLiteral("new"));
    auto abandon = [&](const QString& why) {
        QFile::remove(temp);
        *error = why;
        return QString();
    };
    if (temp.isEmpty())
        return abandon(QStringLiteral("cannot create the new copy"));
    if (FaultPoint::hit("stage book"))
        return abandon(QStringLiteral("no space left on device"));
    if (!BookCopy::exportTo(m_db, temp, newPassword, error))
        return abandon(*error);
    if (before < 0 || BookCopy::countWith(temp, newPassword) != before ||
        BookCopy::plainHeader(temp) != newPassword.isEmpty() ||
        (oldPassword != newPassword && BookCopy::countWith(temp, oldPassword) >= 0))
        return abandon(QStringLiteral("the new copy does not check out"));
    return temp;
}

bool Database::commitPassword(const QString& staged, const QString& oldPassword, const QString& newPassword,
                              QString* error)
{
    closeConnection();
    const bool renamed = !FaultPoint::hit("commit book") && FileOps::replace(staged, m_path);
    if (!renamed) {
        QFile::remove(staged);
        *error = QStringLiteral("cannot replace the database file");
        // The book is as it was, and so is this window's hold on it.
        QString reopenError;
        connect(oldPassword, &reopenError);
        return false;
    }
    // From here the book is under the new password whatever else happens.
    m_passwordDigest = digestOf(m_path, newPassword);
    // Keys of the old password open nothing that is kept from now on.
    CipherKey::forgetAll();
    QString reopenError;
    if (connect(newPassword, &reopenError) != None)
        *error = reopenError;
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
