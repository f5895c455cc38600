#include "store/Database.h"

#include "store/Connect.h"
#include "store/Table.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <sqlite3.h>

namespace {

QByteArray digestOf(const QString& path, const QString& password)
{
    // Salted with the path so the digest says nothing that a bare hash of the password would.
    return QCryptographicHash::hash(path.toUtf8() + '\0' + password.toUtf8(),
                                    QCryptographicHash::Sha256);
}

// Keyed by path and digest; entries expire with the last record source that used them.
std::map<std::pair<QString, QByteArray>, std::weak_ptr<Database>>& pool()
{
    static std::map<std::pair<QString, QByteArray>, std::weak_ptr<Database>> p;
    return p;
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

Database::~Database() { closeConnection(); }

void Database::closeConnection()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

std::shared_ptr<Database> Database::open(const QString& path, const QString& password, Mode mode,
                                         QString* error)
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
        err = QStringLiteral("file not found");
        return nullptr;
    }
    std::shared_ptr<Database> db(new Database);
    db->m_path = abs;
    db->m_mode = mode;
    if (!db->m_hold.take(abs, mode == Exclusive ? Hold::Exclusive : Hold::Shared)) {
        err = QStringLiteral("database is locked");
        return nullptr;
    }
    if (!db->connect(password, &err))
        return nullptr;
    db->m_passwordDigest = key.second;
    if (mode == Shared)
        pool()[key] = db;
    return db;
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
                                            "AND name='%1'").arg(Table::Name).toUtf8();
    int rc = sqlite3_prepare_v2(m_db, check.constData(), -1, &st, nullptr);
    bool ours = false;
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        ours = sqlite3_column_int(st, 0) == 1;
    if (!ours)
        *error = rc == SQLITE_OK && sqlite3_errcode(m_db) == SQLITE_ROW
                     ? QStringLiteral("not an address book")
                     : lastError();
    sqlite3_finalize(st);
    if (!ours || !exec("PRAGMA synchronous = FULL", error)) {
        closeConnection();
        return false;
    }
    return true;
}

bool Database::openTest(const QString& path, const QString& connect)
{
    QString password;
    if (!Connect::password(connect, &password))
        return false;
    // A fresh connection, not the pool: the test must see what the file says now.
    Database db;
    db.m_path = QFileInfo(path).absoluteFilePath();
    QString err;
    return QFileInfo(db.m_path).isFile() && db.m_hold.take(db.m_path, Hold::Shared)
           && db.connect(password, &err);
}

bool Database::passwordIs(const QString& password) const
{
    return sameBytes(m_passwordDigest, digestOf(m_path, password));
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
