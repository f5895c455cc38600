#include "GuiFixture.h"

#include "platform/Twips.h"
#include "windows/REPORT_RUN.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>
#include <unistd.h>

class TestOutside : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Gui::setUpOnce(); }
    void reportMissing_data();
    void reportMissing();
    void reportArguments_data();
    void reportArguments();
    void passwordNeverOnACommandLine();
    void versionWindow();
};

void TestOutside::reportMissing_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("nothing there") << "";
    // The path exists here but cannot be run, so a bare check for existence would not be enough to
    // get the expected message.
    QTest::newRow("a folder of that name") << "folder";
}

void TestOutside::reportMissing()
{
    QFETCH(QString, what);
    Gui gui;
    if (what == "folder")
        QDir().mkdir(gui.app.APP_PATH + "/NURABERP.exe");
    REPORT_RUN(gui.app, nullptr);
    // QCOMPARE leaves the test on a mismatch, so the [0] below is reached only when there is
    // exactly one message.
    QCOMPARE(MsgBox::shown().size(), 1);
    const Message m = MsgBox::shown()[0];
    QCOMPARE(m.text,
             QStringLiteral("ぬらべデータベースレポートが\r\n『%1』\r\nディレクトリにインストールされていません。\r\n"
                            "詳しくは、ヘルプを参照して下さい。")
                 .arg(gui.app.APP_PATH));
    QCOMPARE(m.title, QStringLiteral("エラー"));
    QCOMPARE(m.icon, Message::Warning);
}

void TestOutside::reportArguments_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << "";
    // Blanks at both ends show up any trimming: the recorder must report stdin:[ pass word ], with
    // the brackets marking where the password begins and ends.
    QTest::newRow("blanks") << " pass word ";
    QTest::newRow("shell characters") << "a;touch pwned$(id)`x`|&>'\"";
    QTest::newRow("Japanese") << "ひみつ の 鍵";
}

void TestOutside::reportArguments()
{
    QFETCH(QString, password);
    Gui gui;
    gui.app.DB_PAS = password;
    // QFile::copy carries the permissions over, so the copy can be executed like the recorder
    // itself.
    QVERIFY(QFile::copy(qEnvironmentVariable("NURABE_ARG_RECORDER"), gui.app.APP_PATH + "/NURABERP.exe"));
    const QString out = gui.app.APP_PATH + "/args.txt";
    qputenv("NURABE_ARGS_FILE", out.toLocal8Bit());
    QDir::setCurrent(QDir::tempPath()); // the program is found by its folder, not the working one
    REPORT_RUN(gui.app, nullptr);
    QTRY_VERIFY(QFile::exists(out) && QFile(out).size() > 0);
    // A size above zero proves only that writing has begun; the pause lets the rest arrive before
    // the whole text is compared.
    QTest::qWait(50);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Nothing on the command line: the password arrives on standard input.
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("0\nstdin:[%1]\n").arg(password));
    QVERIFY(MsgBox::shown().isEmpty());
    QVERIFY(!QFile::exists(QDir::tempPath() + "/pwned"));
}

void TestOutside::passwordNeverOnACommandLine()
{
    // The random number makes the text peculiar to this run, so a match elsewhere on the machine
    // is very unlikely.
    const QString password = QStringLiteral("ひみつ-%1").arg(QRandomGenerator::global()->generate());
    Gui gui;
    gui.app.DB_PAS = password;
    const QString recorder = qEnvironmentVariable("NURABE_ARG_RECORDER");
    QVERIFY(QFile::copy(recorder, gui.app.APP_PATH + "/NURABERP.exe"));
    // The other user: as root, really another one; otherwise this user, who sees the same.
    QProcess poller;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Handed over in the environment because the poller would otherwise carry the password on its
    // own command line and find itself.
    env.insert("NURABE_POLL_FOR", password);
    poller.setProcessEnvironment(env);
    if (::geteuid() == 0)
        poller.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", recorder, "poll"});
    else
        poller.start(recorder, {"poll"});
    QVERIFY(poller.waitForStarted());
    QTest::qWait(100);
    qputenv("NURABE_ARGS_STAY", "30");
    for (int i = 0; i < 50; ++i) {
        // Each round has its own file; with a shared name, the file of the round before would
        // satisfy the wait at once.
        const QString out = gui.app.APP_PATH + QStringLiteral("/args%1.txt").arg(i);
        qputenv("NURABE_ARGS_FILE", out.toLocal8Bit());
        REPORT_RUN(gui.app, nullptr);
        QTRY_VERIFY(QFile::exists(out) && QFile(out).size() > 0);
    }
    // Later launches from this process would otherwise inherit the setting.
    qunsetenv("NURABE_ARGS_STAY");
    QTest::qWait(100);
    // Ends the poller's standard input; it must then finish within ten seconds and print its two
    // counts.
    poller.closeWriteChannel();
    QVERIFY(poller.waitForFinished(10000));
    // Output such as "0 812" gives no sightings in 812 looks. The second count matters because a
    // poller that hardly looked would also report 0.
    const QList<QByteArray> counts = poller.readAllStandardOutput().trimmed().split(' ');
    QCOMPARE(counts.size(), 2);
    QCOMPARE(counts[0], QByteArray("0"));
    QVERIFY2(counts[1].toInt() > 50, counts[1].constData()); // it looked, many times over
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestOutside::versionWindow()
{
    Gui gui;
    Form* menu = gui.open("JYUUSYO");
    menu->findChild<QAction*>("JYUUSYO_VER")->trigger();
    Form* ver = Form::find("N_VER");
    QVERIFY(ver);
    QCOMPARE(ver->windowTitle(), QStringLiteral("ぬ：住所録のﾊﾞｰｼﾞｮﾝ情報"));
    QVERIFY(!(ver->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(ver->inner()->size(), Twips::size(3684, 912));
    QCOMPARE(ver->frameGeometry().left(), menu->frameGeometry().left());
    // QRect::bottom() is top + height - 1: a frame at 100 with height 50 has bottom 149, and the
    // menu must start at 150.
    QCOMPARE(ver->frameGeometry().bottom() + 1, menu->frameGeometry().top());
    auto* label = child<QLabel>(ver, "Label1");
    QCOMPARE(label->text(), QStringLiteral("ぬ：住所録　Ｖｅｒｓｉｏｎ　２．０１"));
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(label->font().pointSizeF(), 10.2);
    QCOMPARE(child<QLabel>(ver, "Image1")->pixmap().size(), QSize(32, 32));
    // The image control grows to its picture, so the icon shows whole; the label stays put.
    QVERIFY(child<QLabel>(ver, "Image1")->geometry().contains(QRect(Twips::point(120, 120), QSize(32, 32))));
    QCOMPARE(label->geometry(), Twips::rect(600, 240, 2772, 252));
    QCOMPARE(ver->focusWidget(), child<QPushButton>(ver, "Command1"));
    QTest::keyClick(ver, Qt::Key_F1);
    QCOMPARE(Help::topicShown(), 0); // no help topic of its own

    // Opened again it only comes forward where it is.
    const QPoint placed = ver->pos();
    // With the menu moved, placing the window afresh would change its position, so the comparison
    // with placed can tell the two apart.
    menu->move(menu->pos() + QPoint(40, 40));
    menu->findChild<QAction*>("JYUUSYO_VER")->trigger();
    QCOMPARE(Form::find("N_VER"), ver);
    QCOMPARE(ver->pos(), placed);
    QTest::mouseClick(child<QPushButton>(ver, "Command1"), Qt::LeftButton);
    QVERIFY(!Form::find("N_VER"));

    // Near the top of the screen it goes above the screen's edge and stays there.
    menu->move(0, 0);
    // The window was closed, so this opens a new one, placed by the menu's present position. The
    // menu's frame starts at 0, so a window ending just above it has a negative top.
    menu->findChild<QAction*>("JYUUSYO_VER")->trigger();
    QVERIFY(Form::find("N_VER")->frameGeometry().top() < 0);
}

QTEST_MAIN(TestOutside)
#include "tst_outside.moc"
