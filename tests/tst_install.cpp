// scripts/install as a user runs it, into a temporary home: the programs, the desktop entries and
// the icon where the desktop finds them, the book kept across installs and uninstalls, and a book
// left in an old build's folder moved over once. Never the user's own folder.
#include "Fixture.h"
#include "Skip.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

struct Home {
    QTemporaryDir dir;
    QString data() const { return dir.path() + "/data"; }
    QString dest() const { return data() + "/NURABE"; }
};

// Runs `script` with the home and data folder of `home`; its exit code, its output in *out.
int run(const QString& script, const Home& home, const QStringList& args = {}, QString* out = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.dir.path());
    env.insert("XDG_DATA_HOME", home.data());
    env.remove("SUDO_USER");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("bash", QStringList{script} + args);
    p.waitForFinished(300000);
    if (out)
        *out = QString::fromUtf8(p.readAll());
    return p.exitCode();
}

qint64 records(const QString& book)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(book.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM 個人住所録", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

void addRecord(const QString& book)
{
    sqlite3* db = nullptr;
    sqlite3_open(book.toUtf8().constData(), &db);
    sqlite3_exec(db, "INSERT INTO 個人住所録 (氏名) VALUES ('山田 太郎')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The programs of the application folder, as the scripts list them.
QStringList applicationFolder()
{
    QFile list(qEnvironmentVariable("NURABE_SOURCE_DIR") + "/scripts/lib/programs.sh");
    if (!list.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(list.readAll());
    return text.section("\nprograms=(", 1).section(')', 0, 0).split(' ', Qt::SkipEmptyParts);
}

// A copy of what the script works with, so that its build folder can be one of the test's own.
QString sourceCopy(const QTemporaryDir& into)
{
    const QString src = qEnvironmentVariable("NURABE_SOURCE_DIR"), app = qEnvironmentVariable("NURABE_APP_DIR");
    QDir(into.path()).mkpath("scripts");
    QDir(into.path()).mkpath("app");
    QDir(into.path()).mkpath("build/app");
    QDir(into.path()).mkpath("scripts/lib");
    QFile::copy(src + "/scripts/install", into.path() + "/scripts/install");
    QFile::copy(src + "/scripts/lib/programs.sh", into.path() + "/scripts/lib/programs.sh");
    for (const char* f : {"NURABEDB.desktop.in", "NURABERP.desktop.in"})
        QFile::copy(src + "/app/" + f, into.path() + "/app/" + f);
    const QStringList files = applicationFolder() << "N_JY.HLP";
    for (const QString& f : files)
        QFile::copy(app + "/" + f, into.path() + "/build/app/" + f);
    QFile::copy(qEnvironmentVariable("NURABE_ICON_TOOL"), into.path() + "/build/nurabe-icon");
    return into.path() + "/scripts/install";
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void installKeepsTheBook();
    void oldBookMovedOnce();
#ifndef NURABE_SANITIZED // a package is made of the plain build
    void packageKeepsEachUsersBookInTheirFolder();
#endif
};

void TestInstall::installKeepsTheBook()
{
    Home home;
    QTemporaryDir tree;
    const QString script = sourceCopy(tree);
    // An entry an earlier install left under its old name, which would stand in the menu twice.
    QDir().mkpath(home.data() + "/applications");
    QFile old(home.data() + "/applications/nurabe-NURABEDB.desktop");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    QString out;
    QCOMPARE(run(script, home, {}, &out), 0);
    QVERIFY(!old.exists());
    for (const char* f : {"NURABEDB", "NURABERP.exe", "nurabe", "N_JY.HLP", "NDATA.mdb"})
        QVERIFY2(QFileInfo::exists(home.dest() + "/" + f), f);
    QVERIFY(out.contains("新しい空の住所録"));
    QVERIFY(!home.dest().startsWith(tree.path()));
    // The desktop's entries start the installed programs, with the program's own icon, under the
    // package's desktop ids: with the package installed too, the menu shows each once.
    for (const char* entry : {"jp.nurabe.NURABEDB.desktop", "jp.nurabe.NURABERP.desktop"}) {
        QFile f(home.data() + "/applications/" + entry);
        QVERIFY2(f.open(QIODevice::ReadOnly), entry);
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains("Exec=\"" + home.dest() + "/NURABE"));
        QVERIFY(text.contains("Icon=nurabe\n"));
        QVERIFY(text.contains("StartupWMClass=NURABE"));
        if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QCOMPARE(QProcess::execute("desktop-file-validate", {f.fileName()}), 0);
    }
    for (int size : {16, 32, 48, 256})
        QVERIFY(QFileInfo::exists(home.data() + QStringLiteral("/icons/hicolor/%1x%1/apps/nurabe.png").arg(size)));
    QCOMPARE(QFileInfo(home.dir.path() + "/.local/bin/nurabe").symLinkTarget(), home.dest() + "/nurabe");

    // The user's records survive a second install and an uninstall.
    addRecord(home.dest() + "/NDATA.mdb");
    QCOMPARE(run(script, home, {}, &out), 0);
    QVERIFY(!out.contains("新しい空の住所録"));
    QCOMPARE(records(home.dest() + "/NDATA.mdb"), 1);
    // …and the build tree's removal (rm -rf build, git clean -xdf): the book is not in it.
    QVERIFY(QDir(tree.path() + "/build").removeRecursively());
    QCOMPARE(records(home.dest() + "/NDATA.mdb"), 1);
    QCOMPARE(run(script, home, {"--uninstall"}, &out), 0);
    QVERIFY(!QFileInfo::exists(home.dest() + "/NURABEDB"));
    QVERIFY(!QFileInfo::exists(home.data() + "/applications/jp.nurabe.NURABEDB.desktop"));
    QVERIFY(!QFileInfo::exists(home.dir.path() + "/.local/bin/nurabe"));
    QCOMPARE(records(home.dest() + "/NDATA.mdb"), 1);
    QVERIFY(out.contains("残してあります"));
    QCOMPARE(run(script, home, {"--nonsense"}), 2);
}

void TestInstall::oldBookMovedOnce()
{
    // A book used from an old build's folder (it has backups there): moved over, the old one
    // renamed, never deleted, and a second install finds the book already in place.
    Home home;
    QTemporaryDir tree;
    const QString script = sourceCopy(tree);
    const QString old = tree.path() + "/build/app/NDATA.mdb";
    Book book(Rows{{"ｱｵｷ", "青木"}, {"ｲﾄｳ", "伊藤"}});
    QVERIFY(QFile::copy(book.path, old));
    QDir(tree.path() + "/build/app").mkpath("Back Up");
    QVERIFY(QFile::copy(book.path, tree.path() + "/build/app/Back Up/NDATA.bak"));
    QString out;
    QCOMPARE(run(script, home, {}, &out), 0);
    QVERIFY2(out.contains("住所録を " + home.dest() + " に移しました"), qPrintable(out));
    QCOMPARE(records(home.dest() + "/NDATA.mdb"), 2);
    QVERIFY(QFileInfo::exists(home.dest() + "/Back Up/NDATA.bak"));
    QVERIFY(!QFileInfo::exists(old));
    const QStringList kept = QDir(tree.path() + "/build/app").entryList({"NDATA.mdb.moved-*"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(records(tree.path() + "/build/app/" + kept[0]), 2);
    QCOMPARE(run(script, home, {}, &out), 0);
    QVERIFY(!out.contains("移しました"));
    QCOMPARE(records(home.dest() + "/NDATA.mdb"), 2);
}

#ifndef NURABE_SANITIZED
void TestInstall::packageKeepsEachUsersBookInTheirFolder()
{
    // scripts/package as a distribution would take it (its metainfo and lintian checked by the
    // script itself), unpacked into a root of its own: started there against a fresh home, the
    // program makes that user's folder with an empty book and its backups, writes nothing beside
    // the programs, and the command line finds the same book.
    if (QStandardPaths::findExecutable("dpkg-deb").isEmpty() || QStandardPaths::findExecutable("lintian").isEmpty())
        NU_SKIP("dpkg-deb and lintian are installed by scripts/test");
    const QString src = qEnvironmentVariable("NURABE_SOURCE_DIR");
    QProcess package;
    package.setProcessChannelMode(QProcess::MergedChannels);
    package.start("bash", {src + "/scripts/package", "--programs", qEnvironmentVariable("NURABE_APP_DIR")});
    QVERIFY(package.waitForFinished(600000));
    const QString said = QString::fromUtf8(package.readAll());
    QVERIFY2(package.exitCode() == 0, qPrintable(said));
    const QString deb = said.trimmed().section('\n', -1);
    QVERIFY2(deb.endsWith(".deb"), qPrintable(said));
    QTemporaryDir root;
    QCOMPARE(QProcess::execute("dpkg-deb", {"-x", src + "/" + deb, root.path()}), 0);
    const QString programs = root.path() + "/usr/lib/nurabe";
    QVERIFY(QFileInfo::exists(programs + "/packaged"));
    // nurabe's manual page and the README go with the package; lintian misses no manual page.
    QProcess contents;
    contents.start("dpkg-deb", {"-c", src + "/" + deb});
    QVERIFY(contents.waitForFinished(60000));
    const QString listed = QString::fromUtf8(contents.readAllStandardOutput());
    for (const char* doc : {"./usr/share/man/man1/nurabe.1.gz", "./usr/share/doc/nurabe/README.md.gz"})
        QVERIFY2(listed.contains(doc), doc);
    QVERIFY2(!said.contains("no-manual-page"), qPrintable(said));
    QCOMPARE(QFileInfo(root.path() + "/usr/bin/nurabe").symLinkTarget(), programs + "/nurabe");
    for (const char* entry : {"jp.nurabe.NURABEDB.desktop", "jp.nurabe.NURABERP.desktop"}) {
        const QString file = root.path() + "/usr/share/applications/" + entry;
        QFile f(file);
        QVERIFY2(f.open(QIODevice::ReadOnly), entry);
        QVERIFY(QString::fromUtf8(f.readAll()).contains("Exec=/usr/lib/nurabe/NURABE"));
        if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QCOMPARE(QProcess::execute("desktop-file-validate", {file}), 0);
    }

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("XDG_DATA_HOME");
    env.remove("XDG_CONFIG_HOME");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString folder = home.path() + "/.local/share/NURABE";
    QProcess menu;
    menu.setProcessEnvironment(env);
    menu.setProcessChannelMode(QProcess::MergedChannels);
    menu.start(programs + "/NURABEDB", QStringList());
    QVERIFY(menu.waitForStarted());
    // The menu waits for the user once the book is open and its backup taken.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && QDir(folder + "/Back Up").entryList(QDir::Files).isEmpty())
        QTest::qWait(200);
    menu.kill();
    menu.waitForFinished();
    QVERIFY2(QFileInfo::exists(folder + "/NDATA.mdb"), qPrintable(QString::fromUtf8(menu.readAll())));
    QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    QVERIFY(!QDir(folder + "/Back Up").entryList(QDir::Files).isEmpty());
    // Nothing written beside the programs.
    for (const QString& made : {QString("NDATA.mdb"), QString("Back Up")})
        QVERIFY2(!QFileInfo::exists(programs + "/" + made), qPrintable(made));
    addRecord(folder + "/NDATA.mdb");
    // Its help says where this copy's book is: the user's folder, not beside the programs.
    QProcess help;
    help.setProcessEnvironment(env);
    help.start(root.path() + "/usr/bin/nurabe", {"export", "--help"});
    QVERIFY(help.waitForFinished(60000));
    const QString helpText = QString::fromUtf8(help.readAllStandardOutput());
    QVERIFY2(helpText.simplified().contains("省略時は " + folder + "/NDATA.mdb"), qPrintable(helpText));
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(root.path() + "/usr/bin/nurabe", {"export", "--format", "csv", "-"});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()).count("\r\n"), 2); // the header and the one record
    // A folder the user made (to bring an old book over) with the usual 0755 is the user's alone
    // after the next start.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther));
    QProcess again;
    again.setProcessEnvironment(env);
    again.start(programs + "/NURABEDB", QStringList());
    QVERIFY(again.waitForStarted());
    const auto shared = [&] {
        return QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup);
    };
    waited.restart();
    while (waited.elapsed() < 60000 && shared())
        QTest::qWait(200);
    again.kill();
    again.waitForFinished();
    QCOMPARE(shared(), QFileDevice::Permissions());
}
#endif

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
