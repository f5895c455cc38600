/*
 * Opens address books through SQLCipher to count, check and rewrite them. Functions given a path
 * open and close a connection of their own; those given a handle leave it open for the caller, who
 * also closes what openReadOnly returns. rekey gets a verified copy from rewritten, which fills a
 * file from tempBeside through exportTo, and only then replaces the book.
 */
#include "store/BookCopy.h"

#include "base/Secret.h"

#include "base/FileOps.h"
#include "store/CipherKey.h"
#include "store/Collation.h"
#include "store/Table.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <sqlite3.h>

namespace BookCopy {

namespace {

// A handle returned here says nothing about the password: SQLCipher accepts the key unchecked, and
// a wrong one shows only at the first read.
sqlite3* openWith(const QString& path, const QString& password, int flags)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it still has to be closed.
        sqlite3_close(db);
        return nullptr;
    }
    const Secret::Utf8 k(CipherKey::forFile(path, password));
    if (!k.bytes().isEmpty())
        sqlite3_key(db, k.bytes().constData(), int(k.bytes().size()));
    sqlite3_busy_timeout(db, 3000);
    Collation::install(db);
    return db;
}

// A wrong key, a missing table and a failed read all give -1; an empty table gives 0, so callers
// must test for below zero.
qint64 countOn(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    qint64 n = -1;
    const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(Table::Name).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

} // namespace

sqlite3* openReadOnly(const QString& path, const QString& password)
{
    return openWith(path, password, SQLITE_OPEN_READONLY);
}

qint64 countWith(const QString& path, const QString& password)
{
    sqlite3* db = openReadOnly(path, password);
    const qint64 n = db ? countOn(db) : -1;
    sqlite3_close(db);
    return n;
}

bool intact(const QString& path, const QString& password, qint64* count)
{
    sqlite3* db = openReadOnly(path, password);
    const bool ok = db && intact(db, count);
    sqlite3_close(db);
    return ok;
}

bool intact(sqlite3* db, qint64* count)
{
    sqlite3_stmt* st = nullptr;
    bool ok = false;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // A sound database gives the single row "ok"; other text or a second row means trouble.
        ok = text && QByteArray(text) == "ok" && sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    // An empty file is a valid database to SQLite, so the records table must be countable too
    // before the check passes.
    const qint64 n = ok ? countOn(db) : -1;
    if (count)
        *count = n;
    return ok && n >= 0;
}

bool plainHeader(const QString& path)
{
    // The signature is 15 characters and a closing zero byte, hence 16; a shorter file does not
    // match.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

bool exportTo(sqlite3* source, const QString& temp, const QString& password, QString* error)
{
    // The message is read first, because the DETACH would replace it.
    auto failed = [&] {
        *error = QString::fromUtf8(sqlite3_errmsg(source));
        sqlite3_exec(source, "DETACH DATABASE copied", nullptr, nullptr, nullptr);
        return false;
    };
    sqlite3_stmt* st = nullptr;
    // Bound values need no quoting, whatever characters the path and password contain.
    if (sqlite3_prepare_v2(source, "ATTACH DATABASE ?1 AS copied KEY ?2", -1, &st, nullptr) != SQLITE_OK)
        return failed();
    const QByteArray t = QFile::encodeName(temp);
    const Secret::Utf8 k(password);
    sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, k.bytes().constData(), int(k.bytes().size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return failed();
    if (sqlite3_exec(source, "SELECT sqlcipher_export('copied')", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed();
    return sqlite3_exec(source, "DETACH DATABASE copied", nullptr, nullptr, nullptr) == SQLITE_OK || failed();
}

QString tempBeside(const QString& target, const QString& tag)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Dot-names that a start recognises and removes when a kill left one behind.
        const QString temp = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + tag +
                             QLatin1Char('-') + QString::number(QRandomGenerator::global()->generate(), 36);
        // The file already exists when its name is returned, and the caller has to replace or
        // remove it.
        if (FileOps::createPrivate(temp))
            return temp;
    }
    return {};
}

QString rewritten(const QString& path, const QString& oldPassword, const QString& newPassword, const QString& tag,
                  QString* error)
{
    // This count proves the old password and is also what the copy must match: 120 records before
    // and 119 after refuses the copy.
    const qint64 before = countWith(path, oldPassword);
    if (before < 0) {
        *error = QStringLiteral("does not open with the old password");
        return {};
    }
    const QString temp = tempBeside(path, tag);
    if (temp.isEmpty()) {
        *error = QStringLiteral("cannot create the new copy");
        return {};
    }
    // Read-write, as an attached file can be written only through a connection that may write.
    sqlite3* db = openWith(path, oldPassword, SQLITE_OPEN_READWRITE);
    const bool exported = db && exportTo(db, temp, newPassword, error);
    sqlite3_close(db);
    // The copy must open with the new password, have a plain header exactly when that password is
    // empty, and refuse the old one where the two differ. It is synced last, since the caller may
    // put it over the only good file.
    if (!exported || countWith(temp, newPassword) != before || plainHeader(temp) != newPassword.isEmpty() ||
        (oldPassword != newPassword && countWith(temp, oldPassword) >= 0) || !FileOps::syncFile(temp)) {
        QFile::remove(temp);
        if (exported)
            *error = QStringLiteral("the new copy does not check out");
        return {};
    }
    return temp;
}

bool rekey(const QString& path, const QString& oldPassword, const QString& newPassword, QString* error)
{
    // With links resolved, the copy is made beside the real file and replaces that file, not a
    // link to it.
    const QString real = FileOps::realPath(path);
    const QString temp = rewritten(real, oldPassword, newPassword, QStringLiteral("new"), error);
    if (temp.isEmpty())
        return false;
    if (!FileOps::replace(temp, real)) {
        QFile::remove(temp);
        *error = QStringLiteral("cannot replace the file");
        return false;
    }
    return true;
}

} // namespace BookCopy
