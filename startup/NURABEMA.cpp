#include "startup/NURABEMA.h"

#include "store/AppFolder.h"

#include "base/FileOps.h"
#include "legacy/JetHeader.h"
#include "legacy/LegacyConverter.h"
#include "store/BookCopy.h"
#include "store/BookFile.h"
#include "store/BookMessages.h"
#include "store/Connect.h"
#include "store/Database.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace NURABEMA {

namespace {

const QString kError = QStringLiteral("ERROR");
const QString kStartup = QStringLiteral("Startup");

// The legacy launcher kept its own password in the settings; it must not linger there.
bool PAS_RUN_DEL(Settings& settings, StartupHost& host)
{
    QString npas;
    if (!settings.get(QStringLiteral("PAS_RUN"), kStartup, QStringLiteral("NPAS"), kError, &npas))
        return false;
    if (npas == kError)
        return true;
    if (!settings.deleteSection(QStringLiteral("PAS_RUN"), kStartup))
        return false;
    host.message(launcherRetired());
    return true;
}

} // namespace

Message startupFailure()
{
    // The single CR between the halves is how this message has always been written.
    return {QStringLiteral("起動出来ません。ハードディスクの\r容量などを確認して下さい。"), Message::NoIcon,
            Message::Ok, Message::appTitle()};
}

Message launcherRetired()
{
    return {Message::lines({QStringLiteral("dezurarivuは、"), QStringLiteral("御利用できなくなりました。"), QString(),
                            QString(), QStringLiteral("セキュリティ保護の為、"),
                            QStringLiteral("dezurarivuのパスワードを、"), QStringLiteral("削除しました。")}),
            Message::Warning, Message::Ok, Message::appTitle()};
}

QString appPathOf(const QString& exePath)
{
    const qsizetype cut = exePath.lastIndexOf(QLatin1Char('/'));
    return cut >= 1 ? exePath.left(cut) : QString();
}

bool DB_PAS_CHECK(AppState& app, Settings& settings, Database::Failure* why)
{
    app.DB_PAS.clear();
    app.DB_NAME = AppFolder::dataOf(app.APP_PATH, false) + QStringLiteral("/NDATA.mdb");
    const Database::Failure f = Database::test(app.DB_NAME, Connect::direct(app.DB_PAS));
    if (why)
        *why = f;
    // Only a file that is really encrypted needs the password; a damaged or foreign one, or one
    // in use, is told as such rather than asked for a password that cannot help.
    if (f != Database::Password)
        return true;
    return settings.save(QStringLiteral("NURABEDB_ME"), kStartup, QStringLiteral("DPAS_FLG"), QStringLiteral("1"));
}

Database::Failure tryPassword(const AppState& app, const QString& password)
{
    // A damaged book is told from a wrong password by its own pages, never by whether a backup
    // opens with it: a password change cut short leaves the book under the new password and the
    // backups under the old.
    return Database::test(app.DB_NAME, Connect::direct(password));
}

bool offerRestore(AppState& app, StartupHost& host, Database::Failure why)
{
    int passedOver = 0;
    const QString from = Backup::restorable(app.BACK_PATH, app.DB_PAS, &passedOver);
    if (from.isEmpty()) {
        host.message(BookMessages::damaged(why));
        return false;
    }
    const QDateTime takenAt = Backup::takenAt(from);
    if (host.message(BookMessages::offerRestore(why, takenAt, passedOver)) != Message::AnsYes || !host.releaseBook())
        return false;
    Database::dropIdle();
    QString keptAs;
    switch (Backup::restore(app.DB_NAME, app.BACK_PATH, from, &keptAs)) {
    case Backup::Restored:
        host.message(BookMessages::restored(keptAs, takenAt));
        return true;
    case Backup::InUse:
        host.message(BookMessages::inUse());
        return false;
    case Backup::NoBackup:
    case Backup::NotRestored:
        break;
    }
    host.message(BookMessages::restoreFailed(keptAs));
    return false;
}

bool convertOldBook(AppState& app, StartupHost& host, QString* password)
{
    if (host.message(BookMessages::oldBookQuestion()) != Message::AnsYes) {
        host.message(BookMessages::oldBookKept());
        return false;
    }
    const JetHeader header = JetHeader::read(app.DB_NAME);
    QString typed;
    if (!header.password.isEmpty() &&
        !host.askPassword([&header](const QString& t) { return header.passwordIs(t); }, &typed))
        return false;
    // The old file goes into the backup folder first, byte for byte; it stays in place until
    // the new one, checked, is renamed over it.
    const QString kept = LegacyConverter::keptName(app.BACK_PATH, app.DB_NAME);
    if (!QFileInfo::exists(kept) && !FileOps::copyReplacing(app.DB_NAME, kept)) {
        host.message(BookMessages::oldBookNotConverted(BookMessages::backupFailed().text));
        return false;
    }
    LegacyConverter::Report report;
    QString error;
    switch (LegacyConverter::convert(app.DB_NAME, app.DB_NAME, typed, &report, &error)) {
    case LegacyConverter::Converted:
        break;
    case LegacyConverter::Unreadable:
        host.message(BookMessages::oldBookUnreadable(error.section(QStringLiteral(": "), 0, 0)));
        return false;
    default:
        host.message(BookMessages::oldBookNotConverted(QString()));
        return false;
    }
    QStringList notMoved = report.unknownTables;
    for (const QString& c : report.unknownColumns)
        notMoved << QStringLiteral("%1の%2").arg(Table::Name, c);
    host.message(BookMessages::oldBookConverted(report.records, notMoved, kept));
    *password = typed;
    return true;
}

void backupDone(AppState& app, StartupHost& host, const Backup::Outcome& outcome)
{
    if (outcome.kind == Backup::Outcome::Damaged)
        offerRestore(app, host, Database::Damaged);
    else if (outcome.kind == Backup::Outcome::Failed)
        host.message(BookMessages::backupFailed());
}

bool Main(AppState& app, Settings& settings, StartupHost& host, const QString& exePath)
{
    auto fail = [&] {
        host.message(startupFailure());
        return false;
    };

    if (!PAS_RUN_DEL(settings, host))
        return fail();

    app.APP_PATH = appPathOf(exePath);
    // The book and its backups: beside the programs, or the user's own folder where a package
    // installed the programs (made, with an empty book, on the first start).
    QString notMade;
    const QString data = AppFolder::dataOf(app.APP_PATH, true, &notMade);
    if (!notMade.isEmpty())
        return fail();
    app.BACK_PATH = data + QStringLiteral("/Back Up");
    app.HELP_FILE = app.APP_PATH + QStringLiteral("/N_JY.HLP");
    app.DB_NAME = data + QStringLiteral("/NDATA.mdb");

    // Hidden entries are not seen by the lookup, so a hidden "Back Up" is "created" and fails.
    const QFileInfo back(app.BACK_PATH);
    if (!back.exists() || back.isHidden()) {
        if (!QDir().mkdir(app.BACK_PATH))
            return fail();
        QFile::setPermissions(app.BACK_PATH, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The copy itself is taken once the book is open and proved; what would make it fail from
    // the start fails here, where the copy stood.
    if (!QFileInfo(app.BACK_PATH).isDir() || !QFileInfo::exists(app.DB_NAME))
        return fail();
    // The backups hold every address: their folder is its owner's alone, wherever a link puts it.
    if (const QFileInfo real(FileOps::realPath(app.BACK_PATH)); real.ownerId() == ::getuid())
        QFile::setPermissions(real.filePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Backup::removeLeftovers(app.DB_NAME, app.BACK_PATH);
    // An old address book from the Windows program, told by its header, is offered conversion
    // before anything else reads it.
    QString convertedPassword;
    JetReader::Outcome unreadable = JetReader::Read;
    QString where;
    const LegacyConverter::Kind kind = LegacyConverter::probe(app.DB_NAME, &unreadable, &where);
    if (kind == LegacyConverter::UnreadableJet) {
        host.message(BookMessages::oldBookUnreadable(JetReader::reason(unreadable, where)));
        return false;
    }
    const bool converted = kind == LegacyConverter::Convertible;
    if (converted && !convertOldBook(app, host, &convertedPassword))
        return false;

    bool opensWithout = false;
    for (int restored = 0;;) {
        Database::Failure why = Database::None;
        if (!DB_PAS_CHECK(app, settings, &why))
            return fail();
        opensWithout = why == Database::None;
        if (why == Database::None || why == Database::Password)
            break;
        if (why == Database::NotFound)
            return fail();
        if (why == Database::InUse || why == Database::Unreadable) {
            host.message(why == Database::InUse ? BookMessages::inUse() : BookMessages::unreadable(app.DB_NAME));
            return false;
        }
        if (restored++ > 0 || !offerRestore(app, host, why))
            return false;
    }

    QString flag;
    if (!settings.get(QStringLiteral("NURABEDB_ME"), kStartup, QStringLiteral("DPAS_FLG"), kError, &flag))
        return fail();
    if (converted && !convertedPassword.isEmpty()) {
        // The conversion has just proved the password; it is not asked for twice.
        app.DB_PAS = convertedPassword;
        app.PAS_RESULT = AppState::PasAccepted;
    } else if (flag != kError && !opensWithout) {
        // A book that opens without a password is never asked one: a flag left from before its
        // password was removed would lock its owner out behind a prompt only an empty box passes.
        host.passwordPrompt(app);
        if (app.PAS_RESULT == AppState::PasCancelled)
            return false;
    }

    Database::Failure why = Database::None;
    std::shared_ptr<Database> db = Database::open(app.DB_NAME, app.DB_PAS, Database::Shared, &why);
    // The prompt lets a damaged book through to here, where its backup is offered.
    if (!db && (why == Database::Damaged || why == Database::Password)) {
        if (!offerRestore(app, host, Database::Damaged))
            return false;
        db = Database::open(app.DB_NAME, app.DB_PAS, Database::Shared, &why);
    }
    if (!db) {
        host.message(why == Database::InUse ? BookMessages::inUse() : startupFailure());
        return false;
    }
    if (db->isReadOnly())
        host.message(BookMessages::readOnly());
    auto* job = new BackupJob(db, app.DB_PAS, app.BACK_PATH, QCoreApplication::instance());
    QObject::connect(job, &BackupJob::finished, job, [&app, &host, job](const Backup::Outcome& o) {
        job->deleteLater();
        backupDone(app, host, o);
    });
    db.reset();
    job->start();

    host.showMainMenu();
    return true;
}

} // namespace NURABEMA
