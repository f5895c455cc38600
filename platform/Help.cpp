#include "platform/Help.h"

#include "platform/Twips.h"

#include "platform/AppIcon.h"
#include "platform/Form.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTextBrowser>

namespace Help {

namespace {

QString& helpFile()
{
    static QString f;
    return f;
}

struct Viewer {
    QPointer<QTextBrowser> window;
    int topic = 0;
};

Viewer& viewer()
{
    static Viewer v;
    return v;
}

} // namespace

void setFile(const QString& path)
{
    helpFile() = path;
}
QString file()
{
    return helpFile();
}

void sendF1(QWidget* from)
{
    // The key goes to the window it is pressed in, which is the program's active one.
    QWidget* target = from ? from->window() : QApplication::activeWindow();
    if (auto* f = qobject_cast<Form*>(target); f && f->helpTopic() > 0)
        showTopic(f->helpTopic());
    // A window of another kind (the report program's) names its topic as it changes pages.
    else if (const int topic = target ? target->property("helpTopic").toInt() : 0; topic > 0)
        showTopic(topic);
}

void showTopic(int topic)
{
    Viewer& v = viewer();
    if (!v.window) {
        v.window = new QTextBrowser;
        v.window->setAttribute(Qt::WA_DeleteOnClose);
        v.window->setObjectName(QStringLiteral("HelpViewer"));
        v.window->setWindowIcon(AppIcon::icon());
        v.window->setWindowTitle(QStringLiteral("ぬ：住所録 ヘルプ"));
        v.window->resize(Twips::grown(560), Twips::grown(480));
        v.window->setOpenExternalLinks(false);
        QFile f(helpFile());
        if (f.open(QIODevice::ReadOnly))
            v.window->setHtml(QString::fromUtf8(f.readAll()));
        else
            v.window->setPlainText(QStringLiteral("ヘルプファイル「%1」が見つかりません。").arg(helpFile()));
    }
    v.topic = topic;
    v.window->show();
    v.window->raise();
    v.window->activateWindow();
    v.window->scrollToAnchor(QStringLiteral("topic%1").arg(topic));
}

void quit()
{
    Viewer& v = viewer();
    if (v.window)
        v.window->close();
    v.topic = 0;
}

int topicShown()
{
    const Viewer& v = viewer();
    return v.window && v.window->isVisible() ? v.topic : 0;
}

} // namespace Help
