#include "outside/REPORT_RUN.h"

#include "platform/MsgBox.h"

#include <QFileInfo>
#include <QProcess>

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
    // The full path, no shell and no search path: only the program in the application folder
    // can be started, and the password reaches it as one argument whatever it holds.
    QProcess p;
    p.setProgram(app.APP_PATH + QLatin1Char('/') + found.fileName());
    p.setArguments({app.DB_PAS});
    if (!p.startDetached())
        MsgBox::show(reportStartFailed(), parent);
}
