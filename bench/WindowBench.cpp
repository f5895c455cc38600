// The windows: the start to the main menu, the list, a sort by a header, a writer waiting on a reader.
#include "BenchBook.h"
#include "Subjects.h"

#include "Best.h"
#include "PeakMemory.h"
#include "platform/BoundGrid.h"
#include "platform/Form.h"
#include "platform/Forms.h"
#include "startup/NURABEMA.h"
#include "store/CipherKey.h"
#include "store/Connect.h"
#include "store/Database.h"
#include "windows/Context.h"
#include "windows/Program.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <sqlite3.h>

namespace {

struct Host : StartupHost {
    Message::Answer message(const Message&) override { return Message::AnsOk; }
    QString password;
    // What the prompt's ＯＫ does with the right password.
    void passwordPrompt(AppState& app) override
    {
        app.DB_PAS = password;
        Database::openTest(app.APP_PATH + "/NDATA.mdb", Connect::direct(password));
        app.PAS_RESULT = AppState::PasAccepted;
    }
    void showMainMenu() override
    {
        Form* f = Forms::open("JYUUSYO");
        if (!QTest::qWaitForWindowExposed(f))
            qWarning("main menu not shown");
    }
};

void closeAll()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct StartupTimes {
    double menu = 1e18;   // to the main menu showing
    double backup = 1e18; // to the backup checked and kept, on its own thread
    double copy = 1e18;   // the backup alone: from the main menu showing to the backup kept
};

// Each start changes one record first, so that every backup is a new generation.
StartupTimes startup(const QString& dir, const QString& pw)
{
    QTemporaryDir conf;
    StartupTimes best;
    for (int run = 0; run < 3; ++run) {
        {
            auto db = Database::open(dir + "/NDATA.mdb", pw, Database::Shared);
            sqlite3_exec(db->handle(),
                         QString("UPDATE 個人住所録 SET 予備１ = '%1' WHERE 個人住所録ID = 1")
                             .arg(QRandomGenerator::global()->generate())
                             .toUtf8()
                             .constData(),
                         nullptr, nullptr, nullptr);
        }
        Database::dropIdle();
        // A start derives the book's key once, as the password is proved.
        CipherKey::forgetAll();
        AppState app;
        Settings settings(conf.path());
        Context ctx{app, settings};
        Program::registerWindows(ctx);
        Host host;
        host.password = pw;
        QElapsedTimer t;
        t.start();
        NURABEMA::Main(app, settings, host, dir + "/NURABEDB");
        const double menu = t.nsecsElapsed() / 1e6;
        best.menu = std::min(best.menu, menu);
        while (qApp->findChild<BackupJob*>())
            QTest::qWait(1);
        best.backup = std::min(best.backup, t.nsecsElapsed() / 1e6);
        best.copy = std::min(best.copy, t.nsecsElapsed() / 1e6 - menu);
        closeAll();
    }
    return best;
}

// Opening the list window until its first rows are painted.
double listOpen(const QString& dir, const QString& pw)
{
    QTemporaryDir conf;
    return best([&] {
        AppState app;
        app.APP_PATH = dir;
        app.DB_NAME = dir + "/NDATA.mdb";
        app.DB_PAS = pw;
        Settings settings(conf.path());
        Context ctx{app, settings};
        Program::registerWindows(ctx);
        Form* f = Forms::open("J_PRN");
        QCoreApplication::processEvents(); // its activation
        f->grab();                         // paints every visible cell
        closeAll();
    });
}

// A header click on 住所, to the sorted rows painted.
double headerSort(const QString& dir, const QString& pw)
{
    QTemporaryDir conf;
    AppState app;
    app.APP_PATH = dir;
    app.DB_NAME = dir + "/NDATA.mdb";
    app.DB_PAS = pw;
    Settings settings(conf.path());
    Context ctx{app, settings};
    Program::registerWindows(ctx);
    Form* f = Forms::open("J_PRN");
    auto* grid = f->findChild<BoundGrid*>("DBGrid1");
    auto* showAll = f->findChild<QPushButton*>("Command5");
    const double t = best(
        [&] {
            showAll->click();
            grid->headClick(4);
            grid->grab();
        },
        2);
    closeAll();
    return t;
}

// Another program's store while the list and entry windows are open, beside the same store
// with no window open: the shell waits up to 10 s for a lock, and says so if it never gets one.
void writerWait(const QString& dir, const QString& pw, int n)
{
    const QString file = dir + "/NDATA.mdb";
    auto store = [&] {
        QProcess p;
        p.start("sqlcipher", {file});
        QByteArray input;
        if (!pw.isEmpty())
            input += "PRAGMA key = '" + pw.toUtf8() + "';\n";
        input +=
            ".timeout 10000\nUPDATE 個人住所録 SET 予備２ = 'x' WHERE 個人住所録ID = " + QByteArray::number(n / 2) +
            ";\n";
        QElapsedTimer t;
        t.start();
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(-1);
        const double ms = t.nsecsElapsed() / 1e6;
        if (!p.readAllStandardError().isEmpty())
            std::printf("  the writer was refused!\n");
        return ms;
    };
    const double alone = std::min({store(), store(), store()});
    QTemporaryDir conf;
    AppState app;
    app.APP_PATH = dir;
    app.DB_NAME = file;
    app.DB_PAS = pw;
    Settings settings(conf.path());
    Context ctx{app, settings};
    Program::registerWindows(ctx);
    Forms::open("J_PRN");
    Forms::open("J_TOURO");
    QCoreApplication::processEvents();
    const double open = std::min({store(), store(), store()});
    closeAll();
    row(pw.isEmpty() ? "writer, list+entry open" : "encrypted writer, list+entry open", n, open, alone, "no window");
}

} // namespace

void windowBench(const QString& dir, int n)
{
    const QString file = dir + "/NDATA.mdb";
    const StartupTimes start = startup(dir, QString());
    // The backup is flushed to disk before it replaces the last one; cp alone leaves that to later.
    const double cpSync = best([&] {
        QProcess::execute("cp", {file, dir + "/copy.mdb"});
        QProcess::execute("sync", {dir + "/copy.mdb"});
    });
    QFile::remove(dir + "/copy.mdb");
    row("start-up to the main menu", n, start.menu, cpSync, "cp+sync");
    row("start-up, backup checked and kept", n, start.backup, cpSync, "cp+sync");
    row("list window open, rows and lists", n, listOpen(dir, QString()),
        shell(file, QString(), "SELECT * FROM 個人住所録 LIMIT 50"));

    AppState app;
    QTemporaryDir conf;
    Settings settings(conf.path());
    Context ctx{app, settings};
    app.APP_PATH = dir;
    app.DB_NAME = file;
    Program::registerWindows(ctx);
    Form* f = Forms::open("J_PRN");
    auto* grid = f->findChild<BoundGrid*>("DBGrid1");
    const double scroll = best(
        [&] {
            QAbstractItemModel* m = grid->model();
            while (m->canFetchMore({}))
                m->fetchMore({});
            grid->scrollToBottom();
            grid->grab();
            grid->scrollToTop();
        },
        1);
    row("list window scroll to last row", n, scroll, shell(file, QString(), "SELECT * FROM 個人住所録"));

    auto* reading = f->findChild<QComboBox*>("DBCombo1");
    auto* search = f->findChild<QPushButton*>("Command1");
    const double found = best([&] {
        reading->setEditText("ﾔﾏﾀﾞ ﾀﾛｳ");
        search->click();
        grid->grab();
    });
    row("list window 検索開始 on a reading", n, found,
        shell(file, QString(), "SELECT * FROM 個人住所録 WHERE シメイ = 'ﾔﾏﾀﾞ ﾀﾛｳ' Order By 個人住所録ID"));
    auto* showAll = f->findChild<QPushButton*>("Command5");
    const double sorted = best(
        [&] {
            showAll->click();
            grid->headClick(4);
            grid->grab();
        },
        2);
    row("list window header sort on 住所", n, sorted,
        shell(file, QString(), "Select * From 個人住所録 Order By [住所]"));
    closeAll();
    writerWait(dir, QString(), n);
}

void encryptedBench(const QString& dir, int n)
{
    // The same address book, encrypted, beside the plain one in the same run.
    const QString enc = dir + "/enc";
    QDir().mkpath(enc);
    QFile::copy(dir + "/NDATA.mdb", enc + "/NDATA.mdb");
    {
        auto db = Database::open(enc + "/NDATA.mdb", QString(), Database::Exclusive);
        QString err;
        if (!db || !db->changePassword(QString(), "ベンチ用の鍵", &err))
            qFatal("cannot encrypt: %s", qPrintable(err));
    }
    const StartupTimes encStart = startup(enc, "ベンチ用の鍵"), plainStart = startup(dir, QString());
    row("encrypted start-up vs plain", n, encStart.menu, plainStart.menu, "plain");
    row("encrypted start-up backup vs plain", n, encStart.backup, plainStart.backup, "plain");
    // The password proved, the key derived once for the start goes on to the copy and its checks.
    row("encrypted backup after the menu", n, encStart.copy, plainStart.copy, "plain");
    const double encList = listOpen(enc, "ベンチ用の鍵");
    row("encrypted list open vs plain", n, encList, listOpen(dir, QString()), "plain");
    row("encrypted list open vs shell", n, encList,
        shell(enc + "/NDATA.mdb", "ベンチ用の鍵", "SELECT * FROM 個人住所録 LIMIT 50"));
    row("encrypted header sort on 住所", n, headerSort(enc, "ベンチ用の鍵"),
        shell(enc + "/NDATA.mdb", "ベンチ用の鍵", "Select * From 個人住所録 Order By [住所]"));
    writerWait(enc, "ベンチ用の鍵", n);
}

// Run in a child of its own so that the peak belongs to the list window alone.
int memoryChild(const QString& dir)
{
    const long before = peakKb();
    AppState app;
    QTemporaryDir conf;
    Settings settings(conf.path());
    Context ctx{app, settings};
    app.APP_PATH = dir;
    app.DB_NAME = dir + "/NDATA.mdb";
    Program::registerWindows(ctx);
    Form* f = Forms::open("J_PRN");
    auto* grid = f->findChild<BoundGrid*>("DBGrid1");
    QAbstractItemModel* m = grid->model();
    while (m->canFetchMore({}))
        m->fetchMore({});
    grid->scrollToBottom();
    grid->grab();
    std::printf("%ld %ld\n", before, peakKb());
    return 0;
}

// The import as nurabe import does it: the file read contact by contact, each added as it comes,
// in one transaction; `read` says how the file is read.
