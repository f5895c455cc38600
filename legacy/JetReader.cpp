#include "legacy/JetReader.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QProcess>
#include <csignal>

namespace JetReader {

namespace {

// The largest answer taken from the child: far above any real address book.
constexpr qint64 kMaxAnswer = 256ll << 20;
// With no progress for this long the child is given up on; its own CPU limit is lower.
constexpr int kQuietMs = 120000;
int quietLimit = 0;

QString& programPath()
{
    static QString path;
    return path;
}

// A list of names, its count checked against what is left of the answer (each name takes four
// bytes at least): a damaged answer must not make us reserve room for billions of them.
bool readNames(QDataStream& in, qsizetype size, QStringList* out)
{
    quint32 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok || n > quint64(size - in.device()->pos()) / 4)
        return false;
    out->clear();
    for (quint32 i = 0; i < n; ++i) {
        QString name;
        in >> name;
        if (in.status() != QDataStream::Ok)
            return false;
        out->append(name);
    }
    return true;
}

// libmdb reads on past a page it could not read or a row it could not crack, and only says so on
// its standard error ("Warning: ...", "Error: ...", "Invalid ...").
bool saysDamaged(const QByteArray& errors)
{
    const QByteArray e = errors.toLower();
    return e.contains("error") || e.contains("warning") || e.contains("invalid");
}

// An allocation that failed under the child's memory limit (glib and the sanitizers say so).
bool saysMemory(const QByteArray& errors)
{
    return errors.contains("alloc") || errors.contains("out of memory") || errors.contains("bad_alloc");
}

bool parse(const QByteArray& bytes, Result* r)
{
    QDataStream in(bytes);
    quint32 magic = 0;
    in >> magic;
    if (magic != Wire::Magic || !readNames(in, bytes.size(), &r->tables))
        return false;
    in >> r->hasTable;
    if (in.status() != QDataStream::Ok)
        return false;
    if (!r->hasTable)
        return true;
    quint32 declared = 0;
    if (!readNames(in, bytes.size(), &r->columns))
        return false;
    in >> declared;
    const qsizetype n = r->columns.size();
    for (;;) {
        quint8 tag = Wire::End;
        in >> tag;
        if (in.status() != QDataStream::Ok)
            return false;
        if (tag != Wire::RowFollows)
            break;
        MdbSource::Row row(n);
        for (MdbSource::Value& v : row)
            in >> v.null >> v.text;
        r->rows.append(std::move(row));
    }
    QString error;
    in >> error;
    if (in.status() != QDataStream::Ok || !error.isEmpty()) {
        r->detail = error;
        r->where = error;
        return false;
    }
    if (quint32(r->rows.size()) < declared) {
        r->detail = QStringLiteral("%1 of %2 rows read").arg(r->rows.size()).arg(declared);
        return false;
    }
    return true;
}

} // namespace

QString program()
{
    return programPath().isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/nurabe-jetread")
                                   : programPath();
}

void setProgram(const QString& path)
{
    programPath() = path;
}

void setQuietLimit(int ms)
{
    quietLimit = ms;
}

Result read(const QString& path, const QString& table)
{
    Result r;
    QProcess child;
    child.setProgram(program());
    child.setArguments(table.isEmpty() ? QStringList{path} : QStringList{path, table});
    child.setStandardInputFile(QProcess::nullDevice());
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted()) {
        r.outcome = NoReader;
        r.detail = child.errorString();
        return r;
    }
    QByteArray answer, errors;
    const int quietMs = quietLimit > 0 ? quietLimit : kQuietMs;
    QDeadlineTimer quiet(quietMs);
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(250);
        const qsizetype had = answer.size() + errors.size();
        answer += child.readAllStandardOutput();
        errors += child.readAllStandardError();
        errors.truncate(64 * 1024);
        // libmdb can go on warning about the same damage for minutes; what it says is already
        // enough to refuse the file.
        if (saysDamaged(errors) && !saysMemory(errors)) {
            child.kill();
            child.waitForFinished();
            r.outcome = Damaged;
            r.detail = QString::fromLocal8Bit(errors.left(200)).trimmed();
            return r;
        }
        if (answer.size() + errors.size() > had)
            quiet.setRemainingTime(quietMs);
        if (answer.size() > kMaxAnswer || quiet.hasExpired()) {
            r.outcome = answer.size() > kMaxAnswer ? TooLarge : TooSlow;
            child.kill();
            child.waitForFinished();
            return r;
        }
    }
    answer += child.readAllStandardOutput();
    errors += child.readAllStandardError().left(64 * 1024);
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        // The child sets its own limits: CPU time ends it with SIGXCPU or SIGKILL, memory makes
        // an allocation fail (glib and the sanitizers say so before aborting).
        const bool memory = saysMemory(errors);
        const bool cpu = child.exitStatus() == QProcess::CrashExit && !memory &&
                         (child.exitCode() == SIGXCPU || child.exitCode() == SIGKILL);
        r.outcome = memory ? TooLarge : cpu ? TooSlow : Damaged;
        r.detail = QString::fromLocal8Bit(errors.left(200)).trimmed();
        return r;
    }
    // A file cut short lists no tables and would "convert" nothing; libmdb has said why.
    if (saysDamaged(errors)) {
        r.outcome = Damaged;
        r.detail = QString::fromLocal8Bit(errors.left(200)).trimmed();
        return r;
    }
    r.outcome = parse(answer, &r) ? Read : Damaged;
    // A file whose catalog lists no table at all has lost it: an old book with other tables but
    // not ours still converts (to an empty book, those tables named).
    if (r.outcome == Read && !table.isEmpty() && !r.hasTable && r.tables.isEmpty()) {
        r.outcome = Damaged;
        r.where = QStringLiteral("%1 の表が読めません").arg(table);
        r.detail = r.where;
    }
    return r;
}

QString reason(Outcome outcome, const QString& where)
{
    if (outcome == Damaged && !where.isEmpty())
        return reason(outcome) + QStringLiteral("：") + where;
    switch (outcome) {
    case Read:
        return QString();
    case Damaged:
        return QStringLiteral("ファイルが壊れています");
    case TooLarge:
        return QStringLiteral("読むのに必要なメモリーが大きすぎます");
    case TooSlow:
        return QStringLiteral("読むのに時間がかかりすぎました");
    case NoReader:
        return QStringLiteral("読み取りプログラム nurabe-jetread が見つかりません");
    }
    return QString();
}

} // namespace JetReader
