#include "store/Backup.h"

#include "base/FileOps.h"
#include "base/Secret.h"
#include "store/BackupPasswords.h"
#include "store/BookCopy.h"
#include "store/BookFile.h"
#include "store/CipherKey.h"
#include "store/Database.h"
#include "store/Hold.h"
#include "store/Table.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Backup {

namespace {

// A step copies this many pages; between steps the book is free for writers.
constexpr int kPagesPerStep = 256;

const QRegularExpression& generationName()
{
    static const QRegularExpression re(QStringLiteral("^NDATA-(\\d{8}-\\d{6})(-\\d+)?\\.mdb$"));
    return re;
}

// What the copy holds, to tell a new generation from the one before it: every table with its
// definition, the records' details and the sync's state as much as the records.
QByteArray contentDigest(sqlite3* db)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Hashed in large pieces: a call per value costs more than the hashing itself.
    constexpr qsizetype kPiece = 1 << 16;
    QByteArray piece;
    piece.reserve(kPiece + 1024);
    auto hashRows = [&](const QByteArray& sql, QStringList* firstColumn) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const int type = sqlite3_column_type(st, c); // NULL and '' differ
                const void* bytes = sqlite3_column_blob(st, c);
                const quint32 n = quint32(sqlite3_column_bytes(st, c));
                const char head[5] = {char(type), char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
                piece.append(head, sizeof head);
                piece.append(static_cast<const char*>(bytes), qsizetype(n));
                if (c == 0 && firstColumn)
                    *firstColumn << QString::fromUtf8(static_cast<const char*>(bytes), qsizetype(n));
            }
            if (piece.size() >= kPiece) {
                h.addData(piece);
                piece.resize(0);
            }
        }
        sqlite3_finalize(st);
        piece.append('\n'); // where one table ends
        return rc == SQLITE_DONE;
    };
    QStringList tables;
    bool ok = hashRows("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name", &tables);
    for (const QString& t : std::as_const(tables)) {
        QString quoted = t;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        ok = ok && hashRows(QStringLiteral("SELECT * FROM \"%1\"").arg(quoted).toUtf8(), nullptr);
    }
    h.addData(piece);
    return ok ? h.result() : QByteArray();
}

QByteArray contentDigest(const QString& path, const QString& password)
{
    sqlite3* db = BookCopy::openReadOnly(path, password);
    const QByteArray d = db ? contentDigest(db) : QByteArray();
    sqlite3_close(db);
    return d;
}

// Up to this size the book's own bytes are copied under a read lock; a larger one goes across in
// steps, so that a writer never waits long for it.
constexpr qint64 kBytesCopiedUpTo = qint64(64) << 20;

// The book's file as it stands, copied into `temp` while a connection of its own holds a read
// lock: no writer is halfway, and the encrypted pages go across without being decrypted and
// encrypted again. False when the lock could not be had or the copy failed.
bool copyBytes(const QString& bookPath, const QString& password, const QString& temp, const std::atomic<bool>* cancel)
{
    sqlite3* reader = BookCopy::openReadOnly(bookPath, password);
    bool ok = reader && sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(reader, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && !(cancel && *cancel) && FileOps::copyInto(bookPath, temp);
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    return ok;
}

bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 20), y = fb.read(1 << 20);
        if (x.isEmpty() || x != y)
            return false;
    }
    return true;
}

QString newGenerationPath(const QString& backDir)
{
    // Numbered after every generation of the same second, so that the name always sorts newest.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    int last = 0;
    for (const QString& g : generations(backDir)) {
        const auto m = generationName().match(QFileInfo(g).fileName());
        if (m.captured(1) == stamp)
            last = std::max(last, m.captured(2).isEmpty() ? 1 : m.captured(2).mid(1).toInt());
    }
    return backDir + QStringLiteral("/NDATA-") + stamp +
           (last > 0 ? QLatin1Char('-') + QString::number(last + 1) : QString()) + QStringLiteral(".mdb");
}

void prune(const QString& backDir)
{
    const QStringList gens = generations(backDir);
    for (qsizetype i = kGenerations; i < gens.size(); ++i)
        QFile::remove(gens[i]);
}

QString stampNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace

bool pointLatestAt(const QString& generation, const QString& backDir)
{
    const QString latest = latestOf(backDir);
    const QString temp = BookCopy::tempBeside(latest, QStringLiteral("link"));
    if (temp.isEmpty())
        return false;
    QFile::remove(temp);
    const QByteArray t = QFile::encodeName(temp);
    if (::link(QFile::encodeName(generation).constData(), t.constData()) == 0) {
        if (::rename(t.constData(), QFile::encodeName(latest).constData()) == 0) {
            // A rename between two names of one file does nothing and leaves both.
            QFile::remove(temp);
            FileOps::syncDir(backDir);
            return true;
        }
        QFile::remove(temp);
        return false;
    }
    return FileOps::copyReplacing(generation, latest);
}

QString latestOf(const QString& backDir)
{
    return backDir + QStringLiteral("/NDATA.mdb");
}

QStringList generations(const QString& backDir)
{
    QStringList names;
    for (const QString& n : QDir(backDir).entryList(QDir::Files, QDir::Name | QDir::Reversed))
        if (generationName().match(n).hasMatch())
            names << backDir + QLatin1Char('/') + n;
    // The name sorts by time, except that "-2" sorts before the plain name of the same second.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const auto ma = generationName().match(QFileInfo(a).fileName());
        const auto mb = generationName().match(QFileInfo(b).fileName());
        if (ma.captured(1) != mb.captured(1))
            return ma.captured(1) > mb.captured(1);
        return ma.captured(2).mid(1).toInt() > mb.captured(2).mid(1).toInt();
    });
    return names;
}

QDateTime takenAt(const QString& generation)
{
    const auto m = generationName().match(QFileInfo(generation).fileName());
    return m.hasMatch() ? QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"))
                        : QFileInfo(generation).lastModified();
}

Outcome snapshot(sqlite3* source, const QString& bookPath, const QString& password, const QString& backDir,
                 const std::atomic<bool>* cancel)
{
    Outcome out;
    const QString temp = BookCopy::tempBeside(latestOf(backDir), QStringLiteral("tmp"));
    if (temp.isEmpty()) {
        out.detail = QStringLiteral("cannot create a file in the backup folder");
        return out;
    }
    auto finish = [&](Outcome::Kind kind, const QString& detail = {}) {
        QFile::remove(temp);
        out.kind = kind;
        out.detail = detail;
        return out;
    };

    const bool byBytes = QFileInfo(bookPath).size() <= kBytesCopiedUpTo && copyBytes(bookPath, password, temp, cancel);
    if (cancel && *cancel)
        return finish(Outcome::Cancelled);
    const QStringList gens = generations(backDir);
    // The copy holds what the newest generation does: that one stays the newest.
    auto unchanged = [&] {
        if (!QFileInfo::exists(latestOf(backDir)) && !pointLatestAt(gens.first(), backDir))
            return finish(Outcome::Failed, QStringLiteral("cannot write the backup"));
        out.file = gens.first();
        return finish(Outcome::Unchanged);
    };
    // The same bytes as the newest generation, which was checked when it was kept: nothing to do.
    if (byBytes && !gens.isEmpty() && sameBytes(temp, gens.first()))
        return unchanged();
    if (!byBytes)
        QFile::resize(temp, 0);

    sqlite3* dest = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(temp).constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(dest);
        return finish(Outcome::Failed, QStringLiteral("cannot open the copy"));
    }
    // The copy is keyed as the book is, with the book's salt too where its key is at hand, so that
    // the copy and its checks need no key derived again.
    if (const Secret::Utf8 k(CipherKey::forFile(bookPath, password)); !k.bytes().isEmpty())
        sqlite3_key(dest, k.bytes().constData(), int(k.bytes().size()));
    sqlite3_backup* b = byBytes ? nullptr : sqlite3_backup_init(dest, "main", source, "main");
    int rc = byBytes ? SQLITE_DONE : b ? SQLITE_OK : sqlite3_errcode(dest);
    while (b && (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)) {
        if (cancel && *cancel)
            break;
        rc = sqlite3_backup_step(b, kPagesPerStep);
        // A writer holds the book: let it finish, then go on where the copy stopped.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        else if (rc == SQLITE_OK)
            std::this_thread::yield();
    }
    const QString engine = QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_backup_finish(b);
    // The pages came across as they were, so a copy that fails its check shows a damaged book.
    // The copy's own connection checks it: its key is derived already.
    const bool copied = rc == SQLITE_DONE && !(cancel && *cancel);
    // Room for a usual book's pages, so that the digest after the check reads them decrypted
    // already.
    sqlite3_exec(dest, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    const bool checked = copied && BookCopy::intact(dest);
    const QByteArray digest = checked ? contentDigest(dest) : QByteArray();
    sqlite3_close(dest);
    if (cancel && *cancel)
        return finish(Outcome::Cancelled);
    if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB)
        return finish(Outcome::Damaged, engine);
    // An encrypted page that fails its check comes back as a plain error, not as corruption:
    // the book is then checked on its own, so that damage is not taken for a failed copy.
    if (rc != SQLITE_DONE)
        return finish(BookCopy::intact(bookPath, password) ? Outcome::Failed : Outcome::Damaged, engine);
    if (!checked)
        return finish(Outcome::Damaged, QStringLiteral("integrity check failed"));
    if (!gens.isEmpty() && !digest.isEmpty() && contentDigest(gens.first(), password) == digest)
        return unchanged();
    const QString gen = newGenerationPath(backDir);
    if (!FileOps::replace(temp, gen, FileOps::privateModeFor(bookPath)))
        return finish(Outcome::Failed, QStringLiteral("cannot write the backup"));
    if (!pointLatestAt(gen, backDir)) {
        out.file = gen;
        return finish(Outcome::Failed, QStringLiteral("cannot write the backup"));
    }
    prune(backDir);
    out.kind = Outcome::Made;
    out.file = gen;
    return out;
}

QString restorable(const QString& backDir, const QString& password, int* passedOver)
{
    const QStringList gens = generations(backDir);
    int failed = 0;
    for (const QString& gen : gens) {
        // A damaged newest copy put over a damaged book would leave the user with nothing.
        const bool uncheckable = password.isEmpty() && BookFile::kindOf(gen) == BookFile::Encrypted;
        if (uncheckable || BookCopy::intact(gen, password)) {
            if (passedOver)
                *passedOver = failed;
            return gen;
        }
        ++failed;
    }
    if (passedOver)
        *passedOver = failed;
    const QString latest = latestOf(backDir);
    const BookFile::Kind k = BookFile::kindOf(latest);
    if (k == BookFile::Encrypted || (k == BookFile::Plain && BookCopy::intact(latest, QString())))
        return latest;
    return {};
}

Restore restore(const QString& bookPath, const QString& backDir, const QString& from, QString* keptAs)
{
    if (from.isEmpty() || !QFileInfo(from).isFile())
        return NoBackup;
    const QString book = FileOps::realPath(bookPath);
    Hold hold;
    if (!hold.take(book, Hold::Exclusive))
        return InUse;
    const unsigned mode = FileOps::privateModeFor(book);
    QString kept = backDir + QStringLiteral("/NDATA-damaged-") + stampNow() + QStringLiteral(".mdb");
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = backDir + QStringLiteral("/NDATA-damaged-") + stampNow() + QLatin1Char('-') + QString::number(n) +
               QStringLiteral(".mdb");
    if (QFileInfo::exists(book) && ::rename(QFile::encodeName(book).constData(), QFile::encodeName(kept).constData()))
        return NotRestored;
    // A journal beside the damaged file belongs to it; left there, it would be played into the
    // restored one.
    const QString journal = book + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        QFile::rename(journal, kept + QStringLiteral("-journal"));
    *keptAs = kept;
    const QString temp = BookCopy::tempBeside(book, QStringLiteral("new"));
    QFile::remove(temp);
    if (temp.isEmpty() || !QFile::copy(from, temp) || !FileOps::replace(temp, book, mode)) {
        QFile::remove(temp);
        return NotRestored;
    }
    return Restored;
}

void removeLeftovers(const QString& bookPath, const QString& backDir)
{
    const QString book = FileOps::realPath(bookPath);
    Hold hold;
    if (!hold.take(book, Hold::Exclusive))
        return;
    static const QRegularExpression temp(
        QStringLiteral("^\\.NDATA.*\\.mdb(\\.salt)?\\.(new|tmp|link|conv)(-[0-9a-z]+)?(-journal)?$"));
    for (const QString& dir : {QFileInfo(book).absolutePath(), backDir})
        for (const QString& n : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (temp.match(n).hasMatch())
                QFile::remove(dir + QLatin1Char('/') + n);
}

} // namespace Backup

BackupJob::BackupJob(std::shared_ptr<Database> source, const QString& password, const QString& backDir, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_password(password), m_backDir(backDir)
{
}

BackupJob::~BackupJob()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void BackupJob::start()
{
    sqlite3* handle = m_source->handle();
    const QString book = m_source->path();
    m_thread = std::thread([this, handle, book] {
        // What a password change left unfinished is finished first, so that the copy taken now
        // is compared with backups under the password of today.
        Backup::settle(m_backDir, m_password);
        const Backup::Outcome out = Backup::snapshot(handle, book, m_password, m_backDir, &m_cancel);
        // The connection and its hold are let go on the thread that owns them.
        QMetaObject::invokeMethod(
            this,
            [this, out] {
                m_done = true;
                Secret::wipe(m_password);
                m_source.reset();
                emit finished(out);
            },
            Qt::QueuedConnection);
    });
}
