#include "windows/REPORT_RUN.h"

#include "base/Secret.h"

#include "platform/MsgBox.h"

#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <fcntl.h>
#include <unistd.h>

Message reportMissing(const QString& appPath)
{
    return {Message::lines({QStringLiteral("ぬらべデータベースレポートが"),
                            QStringLiteral("『") + appPath + QStringLiteral("』"),
                            QStringLiteral("ディレクトリにインストールされていません。"),
                            QStringLiteral("詳しくは、ヘルプを参照して下さい。")}),
            Message::Warning, Message::Ok, QStringLiteral("エラー")};
}

Message reportStartFailed()
{
    return {Message::lines({QStringLiteral("ぬらべデータベースレポートを"), QStringLiteral("起動できませんでした。")}),
            Message::Warning, Message::Ok, QStringLiteral("エラー")};
}

void REPORT_RUN(const AppState& app, QWidget* parent)
{
    const QFileInfo found(app.APP_PATH + QStringLiteral("/NURABERP.exe"));
    if (!found.isFile() || found.isHidden()) {
        MsgBox::show(reportMissing(app.APP_PATH), parent);
        return;
    }
    // The password goes through a pipe that becomes the program's standard input, never on its
    // command line, which every user of the machine can read. It is written whole before the
    // start, so the program reads it to the end and the pipe is gone.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        MsgBox::show(reportStartFailed(), parent);
        return;
    }
    const Secret::Utf8 secret(app.DB_PAS);
    const bool written =
        ::write(fds[1], secret.bytes().constData(), size_t(secret.bytes().size())) == secret.bytes().size();
    ::close(fds[1]);
    // The full path, no shell and no search path: only the program in the application folder
    // can be started.
    QProcess p;
    p.setProgram(app.APP_PATH + QLatin1Char('/') + found.fileName());
    p.setStandardInputFile(QStringLiteral("/proc/self/fd/%1").arg(fds[0]));
    // It opens on the screen that holds the window it was started from.
    if (parent && parent->screen()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NURABE_SCREEN"), parent->screen()->name());
        p.setProcessEnvironment(env);
    }
    const bool started = written && p.startDetached();
    ::close(fds[0]);
    if (!started)
        MsgBox::show(reportStartFailed(), parent);
}
