/*
 * Runs the real start-up sequence, NURABEMA::Main, on address books in temporary folders, with a
 * scripted host in place of the dialogs and the main menu. The tests that start the program lay
 * out a book and a settings folder, call runMain, and then compare what the host recorded with the
 * settings and the files on disk. runMain waits for the backup job, so the files are no longer
 * changing when they are checked. Damage tests start once through StartedBook to get a backup,
 * spoil the book, and start again on the same folders.
 */
#include "Fixture.h"
#include "Skip.h"

#include "startup/NURABEMA.h"
#include "store/Addressee.h"
#include "store/BookCopy.h"
#include "store/BookMessages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>
#include <unistd.h>

namespace {

// Answers from fields set beforehand and records what was asked. With the defaults, a password
// that opens the file is accepted and a Yes/No question gets No, so a test must set yesNo to have
// a backup restored.
struct FakeHost : StartupHost {
    QList<Message> messages;
    int prompts = 0;
    int menus = 0;
    // Reported only if the password opens the file or shows it to be damaged; a refused password
    // gives PasCancelled whatever stands here.
    int promptAnswer = AppState::PasAccepted;
    QString password;                       // what the user types into the prompt
    Message::Answer yesNo = Message::AnsNo; // the answer to every Yes/No question
    Message::Answer message(const Message& m) override
    {
        // Recorded in the order shown, so messages[0] is the offer and messages[1] the report in
        // the restore test.
        messages << m;
        return m.buttons == Message::YesNo ? yesNo : Message::AnsOk;
    }
    void passwordPrompt(AppState& app) override
    {
        // What the prompt's ＯＫ does: the password is tried on the file.
        ++prompts;
        app.DB_PAS = password;
        const Database::Failure why = NURABEMA::tryPassword(app, password);
        // Damaged counts as accepted because the password is then not what stopped the book.
        // Start-up can go on to its message about the damage, which damagedBooks expects after
        // exactly one prompt.
        app.PAS_RESULT = why == Database::None || why == Database::Damaged ? promptAnswer : AppState::PasCancelled;
    }
    void showMainMenu() override { ++menus; }
};

// A file that cannot be opened reads the same as an empty one, so a caller that must tell them
// apart has to check that the file exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The start-up's backup runs on after the main menu shows.
bool backupFinished()
{
    // The job is a child of the application object while it runs, so finding none means it has
    // ended or was never started. qWaitFor keeps the event loop going meanwhile and gives up after
    // 20 seconds.
    return QTest::qWaitFor([] { return !QCoreApplication::instance()->findChild<BackupJob*>(); }, 20000);
}

// Returns what Main returns, which is whether the menu was shown. The last argument is the
// program's own path, and the application folder is that path without "/NURABEDB". A backup that
// outlasts the wait aborts the run, since checks made while it still writes would mean nothing.
bool runMain(AppState& app, Settings& settings, FakeHost& host, const QString& appDir)
{
    const bool shown = NURABEMA::Main(app, settings, host, appDir + "/NURABEDB");
    if (!backupFinished())
        qFatal("the backup did not finish");
    return shown;
}

void writeIni(const QString& path, const QString& section, const QString& key, const QString& value)
{
    // The destructor of QSettings writes the file out, so the value is on disk when this function
    // returns. The slash makes the first part the section: "Startup/NPAS" is the key NPAS under
    // [Startup].
    QSettings s(path, QSettings::IniFormat);
    s.setValue(section + "/" + key, value);
}

} // namespace

// Qt Test calls the slots in the order declared, and fills a test's table from the slot of the
// same name ending in _data. There are no data members, so no test depends on another having run.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void cases_data();
    void cases();
    void appPath_data();
    void appPath();
    void cancelledPromptEndsProgram();
    void launcherMessageOnlyOnce();
    void damagedBooks_data();
    void damagedBooks();
    void restoresNewestBackup_data();
    void restoresNewestBackup();
    void keepsTenDistinctGenerations();
    void removesLeftovers();
    void readOnlyAndUnreadable();
};

// The setup column is a comma-separated list of conditions that cases() applies together:
// "flag=1,keyed" is a protected book whose flag is already set. The other columns are the outcome
// expected.
void TestStartup::cases_data()
{
    QTest::addColumn<QString>("setup");   // what the application folder and settings hold
    QTest::addColumn<QString>("message"); // "", "failure" or "launcher"
    QTest::addColumn<bool>("menu");
    QTest::addColumn<bool>("prompt");
    QTest::newRow("first start") << ""
                                 << "" << true << false;
    // The old backup is plain text, not a database, so the check for an intact copy passes only if
    // it was really replaced.
    QTest::newRow("later start replaces the copy") << "old-backup"
                                                   << "" << true << false;
    QTest::newRow("no database") << "no-db,old-backup"
                                 << "failure" << false << false;
    // A plain file under the folder's name leaves no place for the backup folder, and the start
    // must stop with a message instead of showing the menu.
    QTest::newRow("Back Up is a file") << "backup-file"
                                       << "failure" << false << false;
    QTest::newRow("flag ERROR") << "flag=ERROR"
                                << "" << true << false;
    // A book that opens without a password is never asked one, whatever flag a removed password
    // left behind; a protected one is asked whether or not the flag was there.
    QTest::newRow("flag 0") << "flag=0"
                            << "" << true << false;
    QTest::newRow("flag 1") << "flag=1"
                            << "" << true << false;
    QTest::newRow("flag 1, protected database") << "flag=1,keyed"
                                                << "" << true << true;
    // The message is a notice only: the menu still follows it.
    QTest::newRow("legacy password") << "npas"
                                     << "launcher" << true << false;
    QTest::newRow("legacy section without key") << "pas-run-other"
                                                << "" << true << false;
    QTest::newRow("protected database") << "keyed"
                                        << "" << true << true;
    // A folder in the settings file's place is read as no settings (as a FIFO is, which would
    // hold the reader for ever); where the start must write there, it cannot, and says so.
    QTest::newRow("settings file a folder") << "flag-dir"
                                            << "" << true << false;
    QTest::newRow("settings file a folder, protected database") << "flag-dir,keyed"
                                                                << "failure" << false << false;
}

void TestStartup::cases()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QFETCH(bool, menu);
    QFETCH(bool, prompt);
    // Skipping empty parts gives the first start, whose setup is "", an empty list of conditions.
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
    // The book is made first in every row and removed here, so the application folder exists even
    // where the database does not.
    if (s.contains("no-db"))
        QFile::remove(book.path);
    if (s.contains("backup-file")) {
        QFile f(appDir + "/Back Up");
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // mid(5) drops "flag=", so "flag=ERROR" stores ERROR and "flag=0" stores 0.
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
        // One message exactly: a failure must not be reported a second time further along the
        // start.
        QCOMPARE(host.messages.size(), 1);
        const Message expected = message == "failure" ? NURABEMA::startupFailure() : NURABEMA::launcherRetired();
        QCOMPARE(host.messages[0].text, expected.text);
        QCOMPARE(host.messages[0].icon, expected.icon);
        QCOMPARE(host.messages[0].title, QStringLiteral("ぬ：住所録"));
    }
    // Checked in the failing rows as well, so the paths must be set before anything that can stop
    // the start.
    QCOMPARE(app.APP_PATH, appDir);
    QCOMPARE(app.DB_NAME, appDir + "/NDATA.mdb");
    QCOMPARE(app.HELP_FILE, appDir + "/N_JY.HLP");
    // Protected books are left out because the copy is opened here without a password.
    if (menu && !s.contains("keyed")) {
        Book copy;
        // Pointing a second Book at the backup lets rows() read it the same way as the original.
        copy.path = backup;
        QVERIFY(BookCopy::intact(backup, QString()));
        QCOMPARE(copy.rows(), book.rows());
        QCOMPARE(app.DB_PAS, QString());
    }
    if (s.contains("no-db"))
        QCOMPARE(readAll(backup), QByteArray("old copy")); // a failed copy keeps the last backup
    if (s.contains("npas")) {
        QSettings pasRun(settings.fileOf("PAS_RUN"), QSettings::IniFormat);
        // The whole section has to go, not just its NPAS value; a section holding only other keys
        // stays as it was, which the next check covers.
        QVERIFY(pasRun.childGroups().isEmpty());
    }
    if (s.contains("pas-run-other")) {
        QSettings pasRun(settings.fileOf("PAS_RUN"), QSettings::IniFormat);
        QCOMPARE(pasRun.value("Startup/OTHER").toString(), "x");
    }
    QString flag;
    // The fourth argument is what an absent key reads as, so ERROR after a first start means that
    // no flag was noted.
    settings.get("NURABEDB_ME", "Startup", "DPAS_FLG", "ERROR", &flag);
    if (s.contains("keyed") && !s.contains("flag-dir"))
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
    // The root gives an empty string, not "/", so that adding "/NDATA.mdb" yields "/NDATA.mdb" and
    // not "//NDATA.mdb".
    QTest::newRow("root") << "/NURABEDB"
                          << "";
    // 410 characters in, 401 out: the path must not be cut to some fixed length.
    QTest::newRow("long") << "/" + QString(400, 'a') + "/NURABEDB"
                          << "/" + QString(400, 'a');
}

void TestStartup::appPath()
{
    QFETCH(QString, exe);
    QFETCH(QString, appPath);
    QCOMPARE(NURABEMA::appPathOf(exe), appPath);
}

// The host has no password to offer either, so the prompt reports PasCancelled by both branches.
// Main must then return false without a menu and without a message, as the user ended the start by
// choice.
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
    // Both starts share one settings folder, and the first must remove the entry that causes the
    // message. A new host for each run keeps the counts apart: 1, then 0.
    for (int run = 0; run < 2; ++run) {
        AppState app;
        FakeHost host;
        QVERIFY(runMain(app, settings, host, book.dir.path()));
        QCOMPARE(host.messages.size(), run == 0 ? 1 : 0);
    }
}

namespace {

// A book of several pages, started once so that its backup is there.
struct StartedBook {
    Book book;
    QTemporaryDir conf;
    // Built from conf, as backDir is from book, so both must stay declared after the members they
    // use: members are initialised in the order of declaration.
    Settings settings;
    QString backDir;
    // A password also needs the flag set beforehand, as an earlier start would have left it. If
    // this first start fails or shows a message the whole run is aborted, because the tests below
    // rely on its backup.
    explicit StartedBook(const QString& password = QString())
        : book(manyRows(), password), settings(conf.path()), backDir(book.dir.path() + "/Back Up")
    {
        AppState app;
        FakeHost host;
        host.password = password;
        if (!password.isEmpty())
            settings.save("NURABEDB_ME", "Startup", "DPAS_FLG", "1");
        if (!runMain(app, settings, host, book.dir.path()) || !host.messages.isEmpty())
            qFatal("the first start failed");
    }
    static Rows manyRows()
    {
        Rows rows;
        // 60 rows of 100 characters, a different character in each row, fill many pages of 1024
        // bytes. The middle and last pages that damage() spoils are then well away from the first.
        for (int i = 0; i < 60; ++i)
            rows << QStringList{QStringLiteral("ﾖﾐ%1").arg(i), QString(100, QChar(0x4E00 + i))};
        return rows;
    }
    // Every file of the backup folder with its bytes.
    QMap<QString, QByteArray> backups() const
    {
        QMap<QString, QByteArray> m;
        // Hidden files are listed too, so a temporary file with a leading dot also shows up as a
        // change.
        for (const QString& n : QDir(backDir).entryList(QDir::Files | QDir::Hidden))
            m[n] = readAll(backDir + "/" + n);
        return m;
    }
};

void overwrite(const QString& path, qint64 at, const QByteArray& bytes)
{
    // ReadWrite keeps the bytes around the written ones, and creates the file if it is absent,
    // which the "random" damage needs after removing the book.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(at) || f.write(bytes) != bytes.size())
        qFatal("cannot damage %s", qPrintable(path));
}

QByteArray randomBytes(int n)
{
    QByteArray b(n, 0);
    for (char& c : b)
        c = char(QRandomGenerator::global()->generate());
    return b;
}

// Damages the book as a row of the tables below says.
void damage(const QString& how, const QString& path)
{
    // Measured before anything is changed, as the offsets below come from it. A name that matches
    // no branch leaves the file alone; the "in use" row depends on that.
    const qint64 size = QFileInfo(path).size();
    if (how == "truncated")
        QFile(path).resize(size / 2);
    else if (how == "zeroed")
        overwrite(path, 0, QByteArray(size, 0));
    else if (how == "random") {
        QFile::remove(path);
        overwrite(path, 0, randomBytes(5000));
    } else if (how == "corrupt page") // the last page, past everything the open reads
        overwrite(path, size - 1024, randomBytes(1024));
    else if (how == "middle page") { // one byte of a page in the middle
        // Dividing and multiplying by 1024 rounds down to the start of a page. For 41984 bytes,
        // half is 20992, the page starts at 20480, and the byte changed is 20980.
        const qint64 at = size / 2 / 1024 * 1024 + 500;
        // Inverting the byte makes sure it differs from the old one, which a random byte would
        // not.
        overwrite(path, at, QByteArray(1, char(~readAll(path).at(at))));
    } else if (how == "directory") {
        QFile::remove(path);
        QDir().mkdir(path);
    } else if (how == "foreign") {
        QFile::remove(path);
        // A sound SQLite file with none of the book's tables: it must be reported as Foreign and
        // not as Damaged.
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, "CREATE TABLE notes(x); INSERT INTO notes VALUES(1);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

} // namespace

// Failures are stored as int and turned back into Database::Failure where the expected message is
// built.
void TestStartup::damagedBooks_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("why"); // the failure the message names
    // Damage the open cannot see is found by the backup after the menu shows (1); whether an
    // encrypted file's missing tail shows at the open depends on where it was cut (-1: either).
    QTest::addColumn<int>("menu");
    QTest::newRow("truncated") << "truncated"
                               << "" << int(Database::Damaged) << 0;
    QTest::newRow("truncated, encrypted") << "truncated"
                                          << "鍵" << int(Database::Damaged) << -1;
    QTest::newRow("zeroed") << "zeroed"
                            << "" << int(Database::Damaged) << 0;
    QTest::newRow("random") << "random"
                            << "" << int(Database::Damaged) << 0;
    QTest::newRow("corrupt page") << "corrupt page"
                                  << "" << int(Database::Damaged) << 1;
    QTest::newRow("corrupt page, encrypted") << "corrupt page"
                                             << "鍵" << int(Database::Damaged) << 1;
    QTest::newRow("middle page, encrypted") << "middle page"
                                            << "鍵" << int(Database::Damaged) << 1;
    QTest::newRow("a directory") << "directory"
                                 << "" << int(Database::NotAFile) << 0;
    QTest::newRow("another program's database") << "foreign"
                                                << "" << int(Database::Foreign) << 0;
    QTest::newRow("in use") << "in use"
                            << "" << int(Database::InUse) << 0;
}

// Starts once in good order, spoils or locks the book, and starts again with the host answering
// No. The right message must appear, and neither the book nor its backups may change.
void TestStartup::damagedBooks()
{
    QFETCH(QString, how);
    QFETCH(QString, password);
    QFETCH(int, why);
    QFETCH(int, menu);
    StartedBook s(password);
    const auto before = s.backups();
    // The list runs from newest to oldest, and value(0) gives an empty string if there is none.
    // The time of this backup is the one the message must name.
    const QString gen = Backup::generations(s.backDir).value(0);
    QVERIFY(!gen.isEmpty());
    QProcess holder;
    if (how == "in use") {
        // The lock is held by a separate process. Waiting for its first output keeps start-up from
        // running before the helper has reported.
        holder.start(qEnvironmentVariable("NURABE_TEST_HOLDER"), {"hold", s.book.path, "exclusive"});
        QVERIFY(holder.waitForReadyRead(10000));
    }
    damage(how, s.book.path);
    const QByteArray damaged = QFileInfo(s.book.path).isFile() ? readAll(s.book.path) : QByteArray();

    AppState app;
    FakeHost host;
    host.password = password;
    const bool shownMenu = runMain(app, s.settings, host, s.book.dir.path());
    if (menu >= 0)
        QCOMPARE(int(shownMenu), menu);
    // A book in use fails before any password is asked for; a damaged protected one is asked about
    // once, and then the damage is reported.
    QCOMPARE(host.prompts, password.isEmpty() || why == Database::InUse ? 0 : 1);
    QCOMPARE(host.messages.size(), 1);
    // A locked book is not a broken one, so its message makes no offer to restore.
    const Message expected = why == Database::InUse
                                 ? BookMessages::inUse()
                                 : BookMessages::offerRestore(Database::Failure(why), Backup::takenAt(gen));
    QCOMPARE(host.messages[0].text, expected.text);
    QCOMPARE(host.messages[0].buttons, expected.buttons);
    // Said "no" to: nothing changed, the backups least of all; no password asked for on a plain book.
    QCOMPARE(s.backups(), before);
    if (QFileInfo(s.book.path).isFile())
        QCOMPARE(readAll(s.book.path), damaged);
    QString flag;
    s.settings.get("NURABEDB_ME", "Startup", "DPAS_FLG", "ERROR", &flag);
    // Damage to a plain book must not be taken for protection: its flag stays unset, while the
    // protected book keeps the 1 saved by StartedBook.
    QCOMPARE(flag, password.isEmpty() ? QStringLiteral("ERROR") : QStringLiteral("1"));
    // Closing a QProcess kills it, which frees the book; in the other rows no helper was started
    // and there is nothing to end.
    holder.close();
    holder.waitForFinished();
}

void TestStartup::restoresNewestBackup_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("found at the open") << "zeroed";
    QTest::newRow("found by the backup") << "corrupt page";
    QTest::newRow("not an address book") << "foreign";
    QTest::newRow("the newest backup damaged too") << "zeroed, newest backup too";
}

void TestStartup::restoresNewestBackup()
{
    QFETCH(QString, how);
    StartedBook s;
    // Taken before any later record is added, so in the last row the restored book is expected
    // without that record.
    const Rows rows = s.book.rows();
    const QString good = Backup::generations(s.backDir).value(0);
    if (how.endsWith("newest backup too")) {
        // A later start took a copy of a record added since, and that copy is damaged: the one
        // before it is restored, and named.
        QTest::qWait(1100); // generations are named to the second
        s.book.insert({"ｱﾄ", "後から"});
        AppState app;
        FakeHost host;
        QVERIFY(runMain(app, s.settings, host, s.book.dir.path()));
        const QString newest = Backup::generations(s.backDir).value(0);
        // Without a new generation the damage below would hit the only good backup.
        QVERIFY(newest != good);
        damage("corrupt page", newest);
        // "zeroed, newest backup too" becomes "zeroed", since damage() compares the whole name and
        // would otherwise do nothing.
        how = how.section(',', 0, 0);
    }
    damage(how, s.book.path);
    const QByteArray damaged = readAll(s.book.path);

    AppState app;
    FakeHost host;
    host.yesNo = Message::AnsYes;
    // After a restore the start carries on to the menu, whether the damage was found at the open
    // or by the backup.
    QVERIFY(runMain(app, s.settings, host, s.book.dir.path()));
    QCOMPARE(host.messages.size(), 2);
    QCOMPARE(host.messages[0].buttons, Message::YesNo);
    QVERIFY(host.messages[0].defaultNo); // replacing the book is never the default
    QVERIFY(host.messages[0].text.contains(Backup::takenAt(good).toString("yyyy/MM/dd HH:mm")));
    const QStringList kept = QDir(s.backDir).entryList({"NDATA-damaged-*.mdb"});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(host.messages[1].text, BookMessages::restored(s.backDir + "/" + kept[0], Backup::takenAt(good)).text);
    QCOMPARE(readAll(s.backDir + "/" + kept[0]), damaged); // kept aside, byte for byte
    QVERIFY(BookCopy::intact(s.book.path, QString()));
    QCOMPARE(s.book.rows(), rows);
    QCOMPARE(modeOf(s.book.path), 0600u);
}

// Each start follows a change to the book, so each must add a generation, up to the limit. Starts
// with nothing changed must add none, which keeps the older states from being pushed out by
// identical copies.
void TestStartup::keepsTenDistinctGenerations()
{
    Book book(Rows{{"ｱ"}});
    QTemporaryDir conf;
    Settings settings(conf.path());
    const QString backDir = book.dir.path() + "/Back Up";
    for (int i = 1; i <= 12; ++i) {
        book.insert({QStringLiteral("ｲ%1").arg(i)});
        AppState app;
        FakeHost host;
        QVERIFY(runMain(app, settings, host, book.dir.path()));
        // The count grows with i until it reaches Backup::kGenerations and then stays there, as
        // the oldest make way.
        QCOMPARE(Backup::generations(backDir).size(), std::min(i, Backup::kGenerations));
    }
    const QStringList gens = Backup::generations(backDir);
    Book newest;
    newest.path = gens.first();
    QCOMPARE(newest.rows(), book.rows());
    // The undated copy and the newest dated generation must be the same file, byte for byte.
    QCOMPARE(QFileInfo(Backup::latestOf(backDir)).size(), QFileInfo(gens.first()).size());
    QCOMPARE(readAll(Backup::latestOf(backDir)), readAll(gens.first()));
    // Unchanged since the last start: no new generation pushes an older one out.
    AppState app;
    // Shared by the remaining starts of this test, so its counts add up over several runs and are
    // not checked.
    FakeHost host;
    QVERIFY(runMain(app, settings, host, book.dir.path()));
    QCOMPARE(Backup::generations(backDir), gens);
    // A company written for a record, nothing else changed: that is the book's contents too, and
    // the backup must hold it.
    {
        auto db = Database::open(book.path, QString(), Database::Shared);
        Addressee::Details d;
        d.company = QStringLiteral("ぬ商事");
        QVERIFY(db && Addressee::save(*db, {{1, d}}));
    }
    // Comes after the block, when db is already gone, and before the next start opens the same
    // book.
    Database::dropIdle();
    AppState withCompany;
    QVERIFY(runMain(withCompany, settings, host, book.dir.path()));
    const QStringList after = Backup::generations(backDir);
    QVERIFY(after.first() != gens.first());
    {
        auto copy = Database::open(after.first(), QString(), Database::Shared);
        QVERIFY(copy);
        QCOMPARE(Addressee::load(*copy).value(1).company, QStringLiteral("ぬ商事"));
    }
    Database::dropIdle();
    // The saved company must count as a change only once: a further start finds the contents equal
    // to the newest generation.
    AppState unchanged;
    QVERIFY(runMain(unchanged, settings, host, book.dir.path()));
    QCOMPARE(Backup::generations(backDir), after);
    QCOMPARE(modeOf(backDir), 0700u);
    for (const QString& g : after)
        QCOMPARE(modeOf(g), 0600u);
    // A "Back Up" that is a link to a folder elsewhere (another disk, say): that folder is made
    // private too, as one made here would be.
    QTemporaryDir elsewhere;
    const QString linked = elsewhere.path() + "/backups";
    QVERIFY(QDir().rename(backDir, linked));
    // Mode 0755, open for others to read and enter, so finding 0700 afterwards proves that the
    // start itself changed it.
    QVERIFY(QFile::setPermissions(linked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther));
    QVERIFY(QFile::link(linked, backDir));
    AppState again;
    QVERIFY(runMain(again, settings, host, book.dir.path()));
    QCOMPARE(modeOf(linked), 0700u);
}

void TestStartup::removesLeftovers()
{
    Book book(Rows{{"ｱ", "秘密の住所"}});
    QTemporaryDir conf;
    Settings settings(conf.path());
    const QString backDir = book.dir.path() + "/Back Up";
    QDir().mkdir(backDir);
    // Two names beside the book and two in the backup folder, with and without a trailing suffix.
    // Each file is a full copy of the book, so one left behind would keep its addresses on disk.
    const QStringList leftovers{book.dir.path() + "/.NDATA.mdb.new", book.dir.path() + "/.NDATA.mdb.new-3k2j",
                                backDir + "/.NDATA.mdb.tmp-9x", backDir + "/.NDATA-20260101-000000.mdb.new-a1"};
    for (const QString& f : leftovers)
        QVERIFY(QFile::copy(book.path, f));
    // While another program has the book open, its temporary files may be in use: left alone.
    {
        // Local to this block: the destructor ends the helper, so the book is free again for the
        // second start, which must remove the files.
        QProcess holder;
        holder.start(qEnvironmentVariable("NURABE_TEST_HOLDER"), {"hold", book.path, "shared"});
        QVERIFY(holder.waitForReadyRead(10000));
        AppState app;
        FakeHost host;
        QVERIFY(runMain(app, settings, host, book.dir.path()));
        for (const QString& f : leftovers)
            QVERIFY(QFileInfo::exists(f));
    }
    AppState app;
    FakeHost host;
    QVERIFY(runMain(app, settings, host, book.dir.path()));
    for (const QString& f : leftovers)
        QVERIFY2(!QFileInfo::exists(f), qPrintable(f));
}

void TestStartup::readOnlyAndUnreadable()
{
    // Permissions do not stop root: the probe runs as another user.
    if (::geteuid() != 0)
        NU_SKIP("needs root to run the probe as another user");
    // QTemporaryDir makes a folder that only its owner may enter. It is opened to 0755 below so
    // that the other user can reach the file and the file's own mode decides the result.
    QTemporaryDir dir;
    const QString path = dir.path() + "/NDATA.mdb";
    QString err;
    QVERIFY(Table::createEmpty(path, &err));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    // Runs the helper under user and group 65534 with no further groups and returns the two
    // numbers it prints: the failure code, and 1 if the book was opened read-only. If the helper
    // does not start, the text is empty and the comparison fails.
    auto probe = [&] {
        QProcess p;
        p.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                            qEnvironmentVariable("NURABE_TEST_HOLDER"), "probe", path});
        p.waitForFinished(10000);
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    };
    ::chmod(QFile::encodeName(path).constData(), 0644);
    QCOMPARE(probe(), QStringLiteral("%1 1").arg(int(Database::None))); // opens, read-only
    ::chmod(QFile::encodeName(path).constData(), 0600);
    // The file belongs to root, so 0600 leaves the other user no access; that must be told apart
    // from a damaged or missing book.
    QCOMPARE(probe(), QStringLiteral("%1 0").arg(int(Database::Unreadable)));
}

// Creates a QCoreApplication without a display, which is also the object backupFinished searches
// for the job.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
