#pragma once

// The real windows over a temporary address book, with every message box recorded and answered
// by the test instead of shown.
#include "Fixture.h"
#include "platform/GuiProgram.h"

#include "platform/Form.h"
#include "platform/Forms.h"
#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "store/Backup.h"
#include "windows/Context.h"
#include "windows/Program.h"

#include <QApplication>
#include <QLabel>
#include <QQueue>

struct Gui {
    Book book;
    QTemporaryDir conf;
    AppState app;
    Settings settings;
    Context ctx;
    QQueue<Message::Answer> answers; // answers for the next boxes; Yes or OK when empty

    explicit Gui(const QList<QStringList>& rows = {}, const QString& pw = QString())
        : book(rows, pw), settings(conf.path()), ctx{app, settings}
    {
        app.APP_PATH = book.dir.path();
        app.DB_NAME = book.path;
        app.BACK_PATH = app.APP_PATH + "/Back Up";
        app.HELP_FILE = qEnvironmentVariable("NURABE_APP_DIR") + "/N_JY.HLP";
        app.DB_PAS = pw;
        Help::setFile(app.HELP_FILE);
        Program::registerWindows(ctx);
        MsgBox::shown().clear();
        MsgBox::setAnswerer([this](const Message& m) {
            if (!answers.isEmpty())
                return answers.dequeue();
            return m.buttons == Message::YesNo ? Message::AnsYes : Message::AnsOk;
        });
    }

    ~Gui()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MsgBox::setAnswerer({});
    }

    // Opens a window as the main menu does and waits until it is the active one.
    Form* open(const QString& name)
    {
        Form* f = Forms::open(name);
        if (f && !QTest::qWaitForWindowActive(f))
            qWarning("window %s did not become active", qPrintable(name));
        return f;
    }

    static void setUpOnce()
    {
        static bool done = false;
        if (!done)
            GuiProgram::setUpApplication(*qApp);
        done = true;
    }
};

// The start-up's backup runs on after the main menu shows; a test waits for it before its
// folder goes.
inline bool backupFinished()
{
    return QTest::qWaitFor([] { return !qApp->findChild<BackupJob*>(); }, 20000);
}

template <class T> T* child(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

// Types text as key presses, Japanese included (what an input method delivers as committed text).
// A wrapped label's text as read, without the word joiners that keep its phrases whole.
inline QString shownText(const QLabel* l)
{
    return l->text().remove(QChar(0x2060));
}

inline void typeText(QWidget* w, const QString& s)
{
    for (char32_t c : s.toUcs4())
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
}
