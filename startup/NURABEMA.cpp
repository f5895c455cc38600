#include "startup/NURABEMA.h"

#include "store/Connect.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

bool copyReplacing(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(to);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The kernel copies without the data passing through this process.
    qint64 left = in.size();
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, size_t(left), 0);
        if (n <= 0)
            break;
        left -= n;
    }
    if (left > 0) { // copy_file_range refused (another file system, say): copy through a buffer
        in.seek(in.size() - left);
        ::lseek(out.handle(), in.size() - left, SEEK_SET);
        QByteArray buf;
        while (!(buf = in.read(1 << 20)).isEmpty()) {
            if (::write(out.handle(), buf.constData(), size_t(buf.size())) != buf.size())
                break;
            left -= buf.size();
        }
    }
    if (left != 0 || in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return false;
    }
    return out.commit(); // flushes to disk, then renames over the old copy
}

bool DB_PAS_CHECK(AppState& app, Settings& settings)
{
    app.DB_PAS.clear();
    app.DB_NAME = app.APP_PATH + QStringLiteral("/NDATA.mdb");
    if (Database::openTest(app.DB_NAME, Connect::direct(app.DB_PAS)))
        return true;
    return settings.save(QStringLiteral("NURABEDB_ME"), kStartup, QStringLiteral("DPAS_FLG"), QStringLiteral("1"));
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
    app.BACK_PATH = app.APP_PATH + QStringLiteral("/Back Up");
    app.HELP_FILE = app.APP_PATH + QStringLiteral("/N_JY.HLP");
    app.DB_NAME = app.APP_PATH + QStringLiteral("/NDATA.mdb");

    // Hidden entries are not seen by the lookup, so a hidden "Back Up" is "created" and fails.
    const QFileInfo back(app.BACK_PATH);
    if (!back.exists() || back.isHidden()) {
        if (!QDir().mkdir(app.BACK_PATH))
            return fail();
    }

    if (!copyReplacing(app.APP_PATH + QStringLiteral("/NDATA.mdb"), app.BACK_PATH + QStringLiteral("/NDATA.mdb")))
        return fail();

    if (!DB_PAS_CHECK(app, settings))
        return fail();

    QString flag;
    if (!settings.get(QStringLiteral("NURABEDB_ME"), kStartup, QStringLiteral("DPAS_FLG"), kError, &flag))
        return fail();
    if (flag != kError) {
        host.passwordPrompt(app);
        if (app.PAS_RESULT == AppState::PasCancelled)
            return false;
    }

    host.showMainMenu();
    return true;
}

} // namespace NURABEMA
