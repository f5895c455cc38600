#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

class Database;
struct sqlite3;

// The backups of the address book in its backup folder: "NDATA.mdb", always the newest good
// copy, and up to ten dated generations "NDATA-yyyyMMdd-HHmmss.mdb" of distinct contents. Every
// copy is a snapshot of committed data taken under SQLite's own lock, checked before it is kept,
// and private to its owner.
namespace Backup {

constexpr int kGenerations = 10;

struct Outcome {
    enum Kind { Made, Unchanged, Damaged, Failed, Cancelled };
    Kind kind = Failed;
    QString file;   // the generation made, or the newest one when unchanged
    QString detail; // the engine's words when it failed
};

QString latestOf(const QString& backDir);
// Dated generations, newest first.
QStringList generations(const QString& backDir);
QDateTime takenAt(const QString& generation);

// Copies the book through `source`, a connection to it that may be in use on another thread
// (SQLite serialises the calls); what is written through it meanwhile goes into the copy too.
// `password` is the book's, and the copy's. Runs on any thread.
Outcome snapshot(sqlite3* source, const QString& bookPath, const QString& password, const QString& backDir,
                 const std::atomic<bool>* cancel = nullptr);

// The backup a damaged book would be restored from: the newest generation that passes its check
// with `password` (one that cannot be checked without it counts, when it is not known yet), or a
// lone "NDATA.mdb" left by an older version. Empty when there is none. *passedOver, when given,
// gets the number of newer generations that failed their check.
QString restorable(const QString& backDir, const QString& password, int* passedOver = nullptr);

// Moves the book aside into the backup folder (kept, never deleted) and puts the backup `from`
// in its place. Needs the book free of every other hold.
enum Restore { Restored, NoBackup, InUse, NotRestored };
Restore restore(const QString& bookPath, const QString& backDir, const QString& from, QString* keptAs);

// Makes "NDATA.mdb" the newest generation: a second name for the same file where the file system
// allows, a copy where it does not; either way it is replaced in one rename.
bool pointLatestAt(const QString& generation, const QString& backDir);

// Removes temporary files a killed program left beside the book and in the backup folder,
// unless another program holds the book (its own temporary files may be in use).
void removeLeftovers(const QString& bookPath, const QString& backDir);

} // namespace Backup

// A snapshot taken on a thread of its own, so that a large book does not hold up the start.
// Reports on the thread that made it.
class BackupJob : public QObject {
    Q_OBJECT
public:
    BackupJob(std::shared_ptr<Database> source, const QString& password, const QString& backDir,
              QObject* parent = nullptr);
    ~BackupJob() override; // cancels and waits

    void start();
    bool isRunning() const { return m_thread.joinable() && !m_done; }

signals:
    void finished(const Backup::Outcome& outcome);

private:
    std::shared_ptr<Database> m_source;
    QString m_password;
    QString m_backDir;
    std::atomic<bool> m_cancel{false};
    bool m_done = false;
    std::thread m_thread;
};
