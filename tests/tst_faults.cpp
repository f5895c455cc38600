// Kills at random moments: a writer, a password change, the program starting. After each kill
// and the next start, the book holds every committed record and passes its check, the newest
// backup passes its check with the password of its time, and no temporary file is left. A few
// dozen cycles here; NURABE_FAULT_CYCLES runs as many as it says. And two syncs of one book at once.
#include "FakeDav.h"
#include "Fixture.h"

#include "cli/ExitCode.h"

#include "startup/NURABEMA.h"
#include "store/Backup.h"
#include "store/BookCopy.h"
#include "store/Connect.h"
#include "store/Database.h"
#include "store/RecordSource.h"
#include "store/Statements.h"
#include "store/ValueBinding.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>
#include <sys/stat.h>

namespace {

int cycles(int fallback)
{
    const int n = qEnvironmentVariableIntValue("NURABE_FAULT_CYCLES");
    return n > 0 ? n : fallback;
}

struct QuietHost : StartupHost {
    QString password;
    QList<Message> messages;
    Message::Answer message(const Message& m) override
    {
        messages << m;
        return Message::AnsNo;
    }
    void passwordPrompt(AppState& app) override
    {
        app.DB_PAS = password;
        app.PAS_RESULT = AppState::PasAccepted;
    }
    void showMainMenu() override {}
};

// The next start of the program, in this process: it cleans up and takes its backup.
void startAgain(const QString& appDir, Settings& settings, const QString& password)
{
    AppState app;
    QuietHost host;
    host.password = password;
    Database::dropIdle();
    if (!NURABEMA::Main(app, settings, host, appDir + "/NURABEDB"))
        qFatal("the start after a kill failed: %s", qPrintable(host.messages.value(0).text));
    if (!QTest::qWaitFor([] { return !QCoreApplication::instance()->findChild<BackupJob*>(); }, 60000))
        qFatal("the backup did not finish");
    Database::dropIdle();
    for (const Message& m : host.messages)
        qWarning("start said: %s", qPrintable(m.text));
}

// What every cycle must find; `passwords` are those the book may have now.
void checkAfterStart(const QString& bookPath, const QStringList& passwords, const QSet<qint64>& committed)
{
    QString inForce;
    bool intact = false;
    for (const QString& pw : passwords)
        if (!intact && BookCopy::intact(bookPath, pw))
            inForce = pw, intact = true;
    QVERIFY2(intact, "the book fails its check");
    Book reader;
    reader.path = bookPath;
    reader.password = inForce;
    QSet<qint64> present;
    for (const QStringList& r : reader.rows())
        present.insert(r[0].toLongLong());
    for (qint64 id : committed)
        QVERIFY2(present.contains(id), qPrintable(QStringLiteral("record %1 lost").arg(id)));
    const QString appDir = QFileInfo(bookPath).absolutePath();
    const QString backDir = appDir + "/Back Up";
    const QString newest = Backup::generations(backDir).value(0);
    QVERIFY(!newest.isEmpty());
    bool opens = false;
    for (const QString& pw : passwords)
        opens = opens || BookCopy::intact(newest, pw);
    QVERIFY2(opens, "the newest backup fails its check");
    for (const QString& dir : {appDir, backDir})
        for (const QString& n : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(!n.startsWith('.'), qPrintable(dir + "/" + n + " left behind"));
}

QString holder()
{
    return qEnvironmentVariable("NURABE_TEST_HOLDER");
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void writerKilled();
    void passwordChangeKilled();
    void startupKilled();
    void twoSyncsOfOneBook();
    void nothingBesideTheBookStalls_data();
    void nothingBesideTheBookStalls();
    void twoSourcesStoreOneRecord_data();
    void twoSourcesStoreOneRecord();
};

void TestFaults::writerKilled()
{
    Book book;
    QTemporaryDir conf;
    Settings settings(conf.path());
    startAgain(book.dir.path(), settings, QString());
    QSet<qint64> committed;
    for (int cycle = 0; cycle < cycles(12); ++cycle) {
        QProcess writer;
        writer.start(holder(), {"writes", book.path});
        QVERIFY(writer.waitForStarted());
        const int wanted = 5 + QRandomGenerator::global()->bounded(30);
        int got = 0;
        while (got < wanted && writer.waitForReadyRead(10000))
            while (writer.canReadLine()) {
                committed.insert(writer.readLine().trimmed().toLongLong());
                ++got;
            }
        QTest::qWait(QRandomGenerator::global()->bounded(5));
        writer.kill();
        writer.waitForFinished();
        startAgain(book.dir.path(), settings, QString());
        checkAfterStart(book.path, {QString()}, committed);
    }
}

void TestFaults::passwordChangeKilled()
{
    Rows rows;
    for (int i = 0; i < 200; ++i)
        rows << QStringList{QStringLiteral("ﾖﾐ%1").arg(i), QString(100, QChar(0x4E00 + i))};
    Book book(rows, QStringLiteral("甲"));
    QTemporaryDir conf;
    Settings settings(conf.path());
    startAgain(book.dir.path(), settings, QStringLiteral("甲"));
    QSet<qint64> committed;
    for (const QStringList& r : book.rows())
        committed.insert(r[0].toLongLong());
    const QString backDir = book.dir.path() + "/Back Up";
    for (int cycle = 0; cycle < cycles(8); ++cycle) {
        const QString from = BookCopy::countWith(book.path, QStringLiteral("甲")) >= 0 ? "甲" : "乙";
        QProcess p;
        p.start(holder(), {"rekeys", book.path, from, from == "甲" ? "乙" : "甲", backDir});
        QVERIFY(p.waitForStarted());
        QTest::qWait(20 + QRandomGenerator::global()->bounded(150));
        p.kill();
        p.waitForFinished();
        const QString now = BookCopy::countWith(book.path, QStringLiteral("甲")) >= 0 ? "甲" : "乙";
        QVERIFY(BookCopy::countWith(book.path, now == "甲" ? "乙" : "甲") < 0); // one password, never both
        // The other password may still open backups the change had not reached: typed at the
        // next start, it is a wrong password, never a damaged book to replace.
        const QString other = now == "甲" ? "乙" : "甲";
        AppState app;
        app.DB_NAME = book.path;
        app.BACK_PATH = backDir;
        QCOMPARE(NURABEMA::tryPassword(app, other), Database::Password);
        startAgain(book.dir.path(), settings, now);
        checkAfterStart(book.path, {QStringLiteral("甲"), QStringLiteral("乙")}, committed);
        // That start finished the change: the other password opens no backup any more.
        QStringList backups = Backup::generations(backDir);
        backups << Backup::latestOf(backDir);
        for (const QString& g : backups)
            QVERIFY2(BookCopy::countWith(g, other) < 0, qPrintable(g + " still opens with the old password"));
    }
}

void TestFaults::startupKilled()
{
    // The real program, killed while it starts and takes its backup.
    QTemporaryDir appDir;
    const QString exe = appDir.path() + "/NURABEDB";
    QVERIFY(QFile::copy(qEnvironmentVariable("NURABE_APP_DIR") + "/NURABEDB", exe));
    Rows rows;
    for (int i = 0; i < 3000; ++i)
        rows << QStringList{QStringLiteral("ﾖﾐ%1").arg(i), QString(80, QChar(0x4E00 + i % 500))};
    Book seed(rows);
    QVERIFY(QFile::copy(seed.path, appDir.path() + "/NDATA.mdb"));
    Book book;
    book.path = appDir.path() + "/NDATA.mdb";
    QTemporaryDir conf;
    QSet<qint64> committed;
    for (const QStringList& r : book.rows())
        committed.insert(r[0].toLongLong());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", conf.path());
    Settings settings(conf.path() + "/NURABE");
    for (int cycle = 0; cycle < cycles(12); ++cycle) {
        book.insert({QStringLiteral("ｻｲｸﾙ%1").arg(cycle)}); // something new for the backup to take
        for (const QStringList& r : book.rows())
            committed.insert(r[0].toLongLong());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(exe, {});
        QVERIFY(p.waitForStarted());
        QTest::qWait(QRandomGenerator::global()->bounded(400));
        p.kill();
        p.waitForFinished();
        startAgain(appDir.path(), settings, QString());
        checkAfterStart(book.path, {QString()}, committed);
        QCOMPARE(BookCopy::countWith(Backup::generations(appDir.path() + "/Back Up").value(0), QString()),
                 book.rows().size());
    }
}

void TestFaults::nothingBesideTheBookStalls_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("kind");
    for (const char* place : {"salt", "settings", "sync lock", "postal data"})
        for (const char* kind : {"fifo", "folder", "2 GB sparse"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(place, kind))) << place << kind;
}

void TestFaults::nothingBesideTheBookStalls()
{
    // Whatever stands where the program reads a file of its own beside the book (or in its
    // settings' folder) is passed over as missing: a FIFO there held the start, nurabe and the
    // sync for ever, waiting in open().
    QFETCH(QString, place);
    QFETCH(QString, kind);
    Book book(Rows{{"ｱｵｷ", "青木 一郎", "100-0001", "東京都千代田区千代田1-1"}}, "pw");
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkpath("NURABE"));
    const QString thing = place == "salt"        ? book.path + ".salt"
                          : place == "settings"  ? config.path() + "/NURABE/NURABERP.ini"
                          : place == "sync lock" ? book.path + ".sync-lock"
                                                 : book.dir.path() + "/postal.db";
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(thing).constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(thing));
    else {
        QFile f(thing);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(2) << 30));
    }
    const QString out = book.dir.path() + "/out";
    const QStringList args =
        place == "salt" ? QStringList{"export", "--format", "csv", out}
        : place == "sync lock"
            ? QStringList{"sync", "--url", "http://127.0.0.1:9/", "--user", "u"}
            : QStringList{
                  "print", "--kind", "list", "--pdf", out + ".pdf", "--postal-data", book.dir.path() + "/postal.db"};
    auto run = [&](const QByteArray& password, int* exit, QString* said) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe",
                args + QStringList{"--book", book.path, "--password-fd", "0"});
        p.write(password + "\n" + password + "\n");
        p.closeWriteChannel();
        const bool ended = p.waitForFinished(120000);
        if (!ended)
            p.kill(), p.waitForFinished();
        *exit = p.exitCode();
        *said = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
        return ended;
    };
    int exit = -1;
    QString said;
    QVERIFY2(run("pw", &exit, &said), "still waiting after two minutes");
    if (place == "sync lock") {
        QCOMPARE(exit, int(ExitCode::Failed));
        QVERIFY2(said.contains("同期中の印"), qPrintable(said));
    } else {
        QVERIFY2(exit == ExitCode::Done || exit == ExitCode::Unfit, qPrintable(said));
    }
    // A wrong password is said as such, at once, and never taken for damage.
    QVERIFY2(run("wrong", &exit, &said), "still waiting after two minutes");
    QCOMPARE(exit, int(ExitCode::WrongPassword));
    QCOMPARE(book.rows().size(), 1);
}

void TestFaults::twoSyncsOfOneBook()
{
    // The first sync's first request is held unanswered; a second sync of the same book,
    // started meanwhile, says so and ends without a request of its own.
    FakeDav server;
    server.answer = [](const FakeDav::Request&) { return QByteArray(); };
    Book book(Rows{{"ｱ", "青木"}});
    auto start = [&](QProcess& p) {
        p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe",
                {"sync", "--book", book.path, "--url", server.url(), "--user", "u", "--password-fd", "0"});
        p.write("pw\n");
        p.closeWriteChannel();
    };
    QProcess first, second;
    start(first);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 30000);
    // The mark names this process, host and machine: private, as every file beside the book.
    QCOMPARE(modeOf(book.path + ".sync-lock"), 0600u);
    start(second);
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
    QCOMPARE(second.exitCode(), ExitCode::Failed);
    const QString said = QString::fromUtf8(second.readAllStandardError() + second.readAllStandardOutput());
    QVERIFY2(said.contains("同期している最中"), qPrintable(said));
    QCOMPARE(server.requests.size(), 1);
    // The first goes on to its end, and the book syncs again once it has.
    const QByteArray itself = FakeDav::multistatus(
        "<d:response><d:href>/book/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
        "<c:addressbook/></d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
        "</d:response>");
    server.answer = [&itself](const FakeDav::Request& r) {
        if (r.method == "PROPFIND")
            return itself;
        if (r.body.contains("sync-collection"))
            return FakeDav::multistatus("<d:sync-token>t2</d:sync-token>");
        return FakeDav::status(201, {}, "ETag: \"9\"\r\n");
    };
    server.release(itself);
    QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 30000);
    QCOMPARE(first.exitCode(), ExitCode::Done);
    QProcess again;
    start(again);
    QTRY_VERIFY_WITH_TIMEOUT(again.state() == QProcess::NotRunning, 30000);
    QCOMPARE(again.exitCode(), ExitCode::Done);
}

void TestFaults::twoSourcesStoreOneRecord_data()
{
    QTest::addColumn<QString>("secondField");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the same field") << "氏名" << true;
    QTest::newRow("different fields") << "住所" << false;
}

void TestFaults::twoSourcesStoreOneRecord()
{
    // Two windows (or two programs) on one record: the first stores 氏名; the second, which
    // showed the record before that, stores a field of its own.
    QFETCH(QString, secondField);
    QFETCH(bool, refused);
    Book book(Rows{{"ｱｵｷ", "青木", "", "東京都"}});
    struct Window {
        RecordSource source;
        ValueBinding name{QStringLiteral("氏名")}, address{QStringLiteral("住所")};
        explicit Window(const Book& book)
        {
            source.setConnect(Connect::source(QString()));
            source.setDatabaseName(book.path);
            source.setRecordSource(Statements::allRecordsEntry());
            source.bind(&name);
            source.bind(&address);
            source.refresh();
        }
    } first(book), second(book);
    first.name.type(QStringLiteral("青木 一郎"));
    QVERIFY(first.source.updateRecord());
    ValueBinding& typed = secondField == "氏名" ? second.name : second.address;
    typed.type(QStringLiteral("二つ目の入力"));
    QCOMPARE(second.source.updateRecord(), !refused);
    if (!refused) {
        QCOMPARE(book.row(1)[2], QStringLiteral("青木 一郎"));
        QCOMPARE(book.row(1)[4], QStringLiteral("二つ目の入力"));
        return;
    }
    QCOMPARE(second.source.lastErrorCode(), RecordSource::ChangedElsewhere);
    QCOMPARE(book.row(1)[2], QStringLiteral("青木 一郎"));        // the first store stands
    QCOMPARE(second.name.text(), QStringLiteral("二つ目の入力")); // the typing is kept
    QVERIFY(second.name.isChanged());
    QCOMPARE(second.address.text(), QStringLiteral("東京都"));
    // Stored again, knowingly, it goes in.
    QVERIFY(second.source.updateRecord());
    QCOMPARE(book.row(1)[2], QStringLiteral("二つ目の入力"));
    // And the first window, which shows its own store, is refused in turn.
    first.name.type(QStringLiteral("三つ目"));
    QVERIFY(!first.source.updateRecord());
    QCOMPARE(first.name.text(), QStringLiteral("三つ目"));
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
