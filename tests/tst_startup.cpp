#include "Fixture.h"

#include "startup/NURABEMA.h"
#include "store/BookCopy.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

namespace {

struct FakeHost : StartupHost {
    QList<Message> messages;
    int prompts = 0;
    int menus = 0;
    int promptAnswer = AppState::PasAccepted;
    QString password;                       // what the user types into the prompt
    Message::Answer yesNo = Message::AnsNo; // the answer to every Yes/No question
    Message::Answer message(const Message& m) override
    {
        messages << m;
        return m.buttons == Message::YesNo ? yesNo : Message::AnsOk;
    }
    void passwordPrompt(AppState& app) override
    {
        ++prompts;
        app.PAS_RESULT = promptAnswer;
        app.DB_PAS = password;
    }
    void showMainMenu() override { ++menus; }
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The start-up's backup runs on after the main menu shows.
bool backupFinished()
{
    return QTest::qWaitFor([] { return !qApp->findChild<BackupJob*>(); }, 20000);
}

bool runMain(AppState& app, Settings& settings, FakeHost& host, const QString& appDir)
{
    const bool shown = NURABEMA::Main(app, settings, host, appDir + "/NURABEDB");
    if (!backupFinished())
        qFatal("the backup did not finish");
    return shown;
}

void writeIni(const QString& path, const QString& section, const QString& key, const QString& value)
{
    QSettings s(path, QSettings::IniFormat);
    s.setValue(section + "/" + key, value);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void cases_data();
    void cases();
    void appPath_data();
    void appPath();
    void cancelledPromptEndsProgram();
    void launcherMessageOnlyOnce();
};

void TestStartup::cases_data()
{
    QTest::addColumn<QString>("setup");   // what the application folder and settings hold
    QTest::addColumn<QString>("message"); // "", "failure" or "launcher"
    QTest::addColumn<bool>("menu");
    QTest::addColumn<bool>("prompt");
    QTest::newRow("first start") << ""
                                 << "" << true << false;
    QTest::newRow("later start replaces the copy") << "old-backup"
                                                   << "" << true << false;
    QTest::newRow("no database") << "no-db,old-backup"
                                 << "failure" << false << false;
    QTest::newRow("Back Up is a file") << "backup-file"
                                       << "failure" << false << false;
    QTest::newRow("flag ERROR") << "flag=ERROR"
                                << "" << true << false;
    QTest::newRow("flag 0") << "flag=0"
                            << "" << true << true;
    QTest::newRow("flag 1") << "flag=1"
                            << "" << true << true;
    QTest::newRow("legacy password") << "npas"
                                     << "launcher" << true << false;
    QTest::newRow("legacy section without key") << "pas-run-other"
                                                << "" << true << false;
    QTest::newRow("protected database") << "keyed"
                                        << "" << true << true;
    QTest::newRow("settings unreadable") << "flag-dir"
                                         << "failure" << false << false;
}

void TestStartup::cases()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QFETCH(bool, menu);
    QFETCH(bool, prompt);
    const QStringList s = setup.split(',', Qt::SkipEmptyParts);

    Book book(Rows{{"ﾔﾏﾀﾞ", "山田"}}, s.contains("keyed") ? QStringLiteral("鍵") : QString());
    const QString appDir = book.dir.path();
    const QString backup = appDir + "/Back Up/NDATA.mdb";
    QTemporaryDir conf;
    Settings settings(conf.path() + "/NURABE");
    QDir().mkpath(settings.folder());
    if (s.contains("old-backup")) {
        QDir().mkdir(appDir + "/Back Up");
        QFile f(backup);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old copy");
    }
    if (s.contains("no-db"))
        QFile::remove(book.path);
    if (s.contains("backup-file")) {
        QFile f(appDir + "/Back Up");
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    for (const QString& item : s)
        if (item.startsWith("flag="))
            writeIni(settings.fileOf("NURABEDB_ME"), "Startup", "DPAS_FLG", item.mid(5));
    if (s.contains("flag-dir"))
        QDir().mkpath(settings.fileOf("NURABEDB_ME"));
    if (s.contains("npas"))
        writeIni(settings.fileOf("PAS_RUN"), "Startup", "NPAS", "launcher secret");
    if (s.contains("pas-run-other"))
        writeIni(settings.fileOf("PAS_RUN"), "Startup", "OTHER", "x");

    AppState app;
    FakeHost host;
    if (s.contains("keyed"))
        host.password = QStringLiteral("鍵");
    const bool shown = runMain(app, settings, host, appDir);

    QCOMPARE(shown, menu);
    QCOMPARE(host.menus, menu ? 1 : 0);
    QCOMPARE(host.prompts > 0, prompt);
    if (message.isEmpty()) {
        QVERIFY(host.messages.isEmpty());
    } else {
        QCOMPARE(host.messages.size(), 1);
        const Message expected = message == "failure" ? NURABEMA::startupFailure() : NURABEMA::launcherRetired();
        QCOMPARE(host.messages[0].text, expected.text);
        QCOMPARE(host.messages[0].icon, expected.icon);
        QCOMPARE(host.messages[0].title, QStringLiteral("ぬ：住所録"));
    }
    QCOMPARE(app.APP_PATH, appDir);
    QCOMPARE(app.DB_NAME, appDir + "/NDATA.mdb");
    QCOMPARE(app.HELP_FILE, appDir + "/N_JY.HLP");
    if (menu && !s.contains("keyed")) {
        Book copy;
        copy.path = backup;
        QVERIFY(BookCopy::intact(backup, QString()));
        QCOMPARE(copy.rows(), book.rows());
        QCOMPARE(app.DB_PAS, QString());
    }
    if (s.contains("no-db"))
        QCOMPARE(readAll(backup), QByteArray("old copy")); // a failed copy keeps the last backup
    if (s.contains("npas")) {
        QSettings pasRun(settings.fileOf("PAS_RUN"), QSettings::IniFormat);
        QVERIFY(pasRun.childGroups().isEmpty());
    }
    if (s.contains("pas-run-other")) {
        QSettings pasRun(settings.fileOf("PAS_RUN"), QSettings::IniFormat);
        QCOMPARE(pasRun.value("Startup/OTHER").toString(), "x");
    }
    QString flag;
    settings.get("NURABEDB_ME", "Startup", "DPAS_FLG", "ERROR", &flag);
    if (s.contains("keyed"))
        QCOMPARE(flag, "1"); // the probe noted the refusal, so every later start asks
    if (setup.isEmpty())
        QCOMPARE(flag, "ERROR");
    // No temporary file left over: the copy and at most one dated generation.
    QVERIFY(QDir(appDir + "/Back Up").entryList(QDir::Files | QDir::Hidden).size() <= 2);
}

void TestStartup::appPath_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("appPath");
    QTest::newRow("ordinary") << "/opt/ぬ 住所録/NURABEDB"
                              << "/opt/ぬ 住所録";
    QTest::newRow("root") << "/NURABEDB"
                          << "";
    QTest::newRow("long") << "/" + QString(400, 'a') + "/NURABEDB"
                          << "/" + QString(400, 'a');
}

void TestStartup::appPath()
{
    QFETCH(QString, exe);
    QFETCH(QString, appPath);
    QCOMPARE(NURABEMA::appPathOf(exe), appPath);
}

void TestStartup::cancelledPromptEndsProgram()
{
    Book book(Rows{}, QStringLiteral("pw"));
    QTemporaryDir conf;
    Settings settings(conf.path());
    AppState app;
    FakeHost host;
    host.promptAnswer = AppState::PasCancelled;
    QVERIFY(!runMain(app, settings, host, book.dir.path()));
    QCOMPARE(host.prompts, 1);
    QCOMPARE(host.menus, 0);
    QVERIFY(host.messages.isEmpty());
}

void TestStartup::launcherMessageOnlyOnce()
{
    Book book;
    QTemporaryDir conf;
    Settings settings(conf.path());
    writeIni(settings.fileOf("PAS_RUN"), "Startup", "NPAS", "x");
    for (int run = 0; run < 2; ++run) {
        AppState app;
        FakeHost host;
        QVERIFY(runMain(app, settings, host, book.dir.path()));
        QCOMPARE(host.messages.size(), run == 0 ? 1 : 0);
    }
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
