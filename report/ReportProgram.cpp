#include "report/ReportProgram.h"

#include "store/AppFolder.h"

#include "base/Secret.h"
#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "report/ReportWindow.h"
#include "store/BookFile.h"
#include "store/Connect.h"
#include "store/Database.h"
#include "windows/GuiHost.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ReportProgram {

Message messageFor(Exit e, const QString& path)
{
    const QString title = QStringLiteral("ぬ：住所録　印刷");
    switch (e) {
    case NotFound:
        return {Message::lines({QStringLiteral("住所録のデータファイルが見つかりません。"), path}), Message::Warning,
                Message::Ok, title};
    case Locked:
        return {Message::lines({QStringLiteral("住所録はパスワード設定の画面で使用中です。"),
                                QStringLiteral("パスワード設定を閉じてから、もう一度印刷してください。")}),
                Message::Warning, Message::Ok, title};
    case Refused:
        return {Message::lines({QStringLiteral("住所録を開けませんでした。"),
                                QStringLiteral("パスワードが違うか、ファイルが壊れています。")}),
                Message::Warning, Message::Ok, title};
    case Done:
        break;
    }
    return {};
}

std::optional<QString> passwordFromPipe(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return std::nullopt;
    QByteArray bytes;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            bytes.append(buf, n);
    std::fill(std::begin(buf), std::end(buf), '\0');
    // Standard input stays open, on nothing.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, fd);
        ::close(null);
    }
    const QString password = QString::fromUtf8(bytes);
    Secret::wipe(bytes);
    return password;
}

int run(QApplication& app, const QString& appDir, std::optional<QString> password)
{
    const QString path = AppFolder::dataOf(appDir, true) + QStringLiteral("/NDATA.mdb");
    Help::setFile(appDir + QStringLiteral("/N_JY.HLP"));
    if (!password && BookFile::kindOf(path) == BookFile::Encrypted) {
        // Started on its own: the book's password, asked as the program asks it at start-up.
        AppState state;
        state.APP_PATH = appDir;
        state.DB_NAME = path;
        Settings settings;
        Context ctx{state, settings};
        GuiHost host(ctx);
        QString typed;
        if (!host.askBookPassword(
                [&path](const QString& pw) { return Database::test(path, Connect::direct(pw)) == Database::None; },
                &typed))
            return Done;
        password = typed;
    }
    ReportWindow window(path, password.value_or(QString()));
    Database::Failure why = Database::None;
    if (!window.open(&why)) {
        const Exit e = why == Database::NotFound ? NotFound : why == Database::InUse ? Locked : Refused;
        MsgBox::show(messageFor(e, path));
        return e;
    }
    // On the screen of the main menu that started it (which names it), else the primary one.
    QScreen* screen = nullptr;
    const QString named = qEnvironmentVariable("NURABE_SCREEN");
    for (QScreen* each : QGuiApplication::screens())
        if (each->name() == named)
            screen = each;
    window.placeOn(screen);
    window.show();
    return app.exec();
}

} // namespace ReportProgram
