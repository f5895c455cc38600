// The real program on a real X display with a window manager (Xvfb and openbox), driven by the
// keyboard through xdotool: what an offscreen test cannot see, frames and placement, keys into
// focused buttons and combos. Skipped, with the reason, where no X server can be started.
#include "Fixture.h"

#include "startup/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "PostalFixture.h"
#include <QStandardPaths>
#include <QtTest>

namespace {

// Xvfb's screen is set to 96 dots to the inch, so a twip is 1/15 of a pixel.
int px(int twips)
{
    return int(std::lround(twips * 96.0 / 1440.0));
}

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void placementAndEnter();
    void combosKeepWhatIsTyped();
    void promptCentred();
    void postalListTakesKeys();
    void reportFitsAtDoubleScale();

private:
    // Runs an X client to its end; its standard output, trimmed.
    QString x(const QString& program, const QStringList& args, int timeoutMs = 10000);
    void keys(const QStringList& k);
    void type(const QString& text);
    // The window of that exact title, waited for; 0 when it does not come.
    QString window(const QString& title, int timeoutMs = 8000);
    bool gone(const QString& title, int waitMs = 1500);
    QPoint outerTopLeft(const QString& win, QSize* outerSize = nullptr);
    QPoint innerTopLeft(const QString& win);
    void startProgram(const QString& password = QString(), const Rows& rows = {});

    QString m_skip;
    QString m_display;
    QProcess m_xvfb, m_wm, m_program;
    std::unique_ptr<Book> m_book;
    std::unique_ptr<QTemporaryDir> m_conf;
};

void TestDesktop::initTestCase()
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            m_skip = QStringLiteral("%1 is not installed (scripts/build installs it)").arg(tool);
            return;
        }
    for (int n = 90; n < 110 && m_display.isEmpty(); ++n) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
            QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        m_xvfb.start("Xvfb",
                     {QStringLiteral(":%1").arg(n), "-screen", "0", "1280x1024x24", "-dpi", "96", "-nolisten", "tcp"});
        if (m_xvfb.waitForStarted() &&
            QTest::qWaitFor([&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 5000))
            m_display = QStringLiteral(":%1").arg(n);
        else
            m_xvfb.terminate(), m_xvfb.waitForFinished();
    }
    if (m_display.isEmpty()) {
        m_skip = QStringLiteral("no X server could be started");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    m_wm.setProcessEnvironment(env);
    m_wm.start("openbox", {});
    if (!m_wm.waitForStarted() ||
        !QTest::qWaitFor(
            [&] {
                return x("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
            },
            5000))
        m_skip = QStringLiteral("the window manager did not start");
}

void TestDesktop::cleanupTestCase()
{
    // Asked to end, so that the X server removes its lock and socket.
    for (QProcess* p : {&m_wm, &m_xvfb}) {
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill(), p->waitForFinished();
    }
}

void TestDesktop::cleanup()
{
    m_program.kill();
    m_program.waitForFinished();
}

QString TestDesktop::x(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        p.kill(), p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void TestDesktop::keys(const QStringList& k)
{
    for (const QString& key : k) {
        x("xdotool", {"key", key});
        QTest::qWait(80);
    }
    QTest::qWait(250);
}

void TestDesktop::type(const QString& text)
{
    // A character the keymap lacks (ｲ) is typed by remapping a spare key, and the program must
    // have seen the new map before the key comes: slowly, on a busy machine.
    x("xdotool", {"type", "--delay", "150", text});
    QTest::qWait(500);
}

QString TestDesktop::window(const QString& title, int timeoutMs)
{
    QString id;
    (void)QTest::qWaitFor(
        [&] {
            id = x("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}).section('\n', 0, 0);
            return !id.isEmpty();
        },
        timeoutMs);
    if (!id.isEmpty()) {
        x("xdotool", {"windowactivate", "--sync", id});
        QTest::qWait(500); // the window manager's frame and the program's placement settle
    }
    return id;
}

bool TestDesktop::gone(const QString& title, int waitMs)
{
    QTest::qWait(waitMs);
    return x("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}).isEmpty();
}

QPoint TestDesktop::innerTopLeft(const QString& win)
{
    const QString info = x("xwininfo", {"-id", win});
    auto field = [&](const char* name) {
        const int at = info.indexOf(QLatin1String(name));
        return info.mid(at + int(strlen(name))).section('\n', 0, 0).trimmed().toInt();
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:")};
}

QPoint TestDesktop::outerTopLeft(const QString& win, QSize* outerSize)
{
    // The frame's widths as the window manager reports them: left, right, top, bottom.
    const QStringList e = x("xprop", {"-id", win, "_NET_FRAME_EXTENTS"}).section('=', 1).split(',');
    const QString info = x("xwininfo", {"-id", win});
    auto field = [&](const char* name) {
        const int at = info.indexOf(QLatin1String(name));
        return info.mid(at + int(strlen(name))).section('\n', 0, 0).trimmed().toInt();
    };
    if (e.size() != 4)
        qWarning("no frame extents for %s", qPrintable(win));
    const int l = e.value(0).trimmed().toInt(), r = e.value(1).trimmed().toInt(), t = e.value(2).trimmed().toInt(),
              b = e.value(3).trimmed().toInt();
    if (outerSize)
        *outerSize = QSize(field("Width:") + l + r, field("Height:") + t + b);
    return {field("Absolute upper-left X:") - l, field("Absolute upper-left Y:") - t};
}

void TestDesktop::startProgram(const QString& password, const Rows& rows)
{
    m_book = std::make_unique<Book>(rows, password);
    m_conf = std::make_unique<QTemporaryDir>();
    QVERIFY(QFile::copy(qEnvironmentVariable("NURABE_APP_DIR") + "/NURABEDB", m_book->dir.path() + "/NURABEDB"));
    if (!password.isEmpty()) {
        Settings settings(m_conf->path() + "/NURABE");
        QVERIFY(settings.save("NURABEDB_ME", "Startup", "DPAS_FLG", "1"));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", m_conf->path());
    m_program.setProcessEnvironment(env);
    m_program.start(m_book->dir.path() + "/NURABEDB", {});
    QVERIFY(m_program.waitForStarted());
}

void TestDesktop::placementAndEnter()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    startProgram({}, Rows{{"ｲﾄｳ", "伊藤"}});
    const QString menu = window("ぬ：住所録");
    QVERIFY(!menu.isEmpty());
    // The main menu's inner area, below its menu bar, stands at 1980, 3168.
    const QPoint menuInner = innerTopLeft(menu);
    QCOMPARE(menuInner.x(), px(1980));
    QVERIFY(menuInner.y() < px(3168) && menuInner.y() > px(3168) - 40);

    // Enter on the focused 住所登録 opens the entry window, its frame's corner at 1000, 500.
    keys({"Return"});
    QString entry = window("住所登録");
    QVERIFY(!entry.isEmpty());
    QCOMPARE(outerTopLeft(entry), QPoint(px(1000), px(500)));
    // Back from the first box to 終了, and Enter closes the window.
    keys({"shift+Tab", "Return"});
    QVERIFY(gone("住所登録"));

    // Keypad Enter on 住所表示／住所変更 opens the list window at 100, 100.
    window("ぬ：住所録");
    keys({"Tab", "KP_Enter"});
    const QString list = window("住所表示／住所変更");
    QVERIFY(!list.isEmpty());
    QCOMPARE(outerTopLeft(list), QPoint(px(100), px(100)));
    keys({"alt+F4"});
    QVERIFY(gone("住所表示／住所変更"));

    // The version window and the password window stand on the main menu's frame, left edges
    // aligned; Enter on the focused OK closes the version window. The main menu's focus is on
    // 住所表示／住所変更 still, two buttons above セキュリティ.
    for (const auto& [open, title, close] :
         {std::tuple{QStringList{"alt+a"}, QStringLiteral("ぬ：住所録のﾊﾞｰｼﾞｮﾝ情報"), QStringList{"Return"}},
          std::tuple{QStringList{"Tab", "Tab", "Return"}, QStringLiteral("パスワード設定"), QStringList{"alt+F4"}}}) {
        window("ぬ：住所録");
        keys(open);
        const QString w = window(title);
        QVERIFY2(!w.isEmpty(), qPrintable(title));
        QSize size, menuSize;
        const QPoint at = outerTopLeft(w, &size);
        const QPoint menuAt = outerTopLeft(menu, &menuSize);
        QCOMPARE(at.x(), menuAt.x());
        QCOMPARE(at.y() + size.height(), menuAt.y());
        keys(close);
        QVERIFY2(gone(title), qPrintable(title));
    }
}

void TestDesktop::combosKeepWhatIsTyped()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    startProgram({}, Rows{{"ｲﾄｳ", "伊藤", "", "", "", "", "", "", "", "", "", "", "", "ABC"}});
    QVERIFY(!window("ぬ：住所録").isEmpty());
    keys({"Return"});
    QVERIFY(!window("住所登録").isEmpty());
    // In the key 1 combo, "a" typed over the stored "ABC" stays "a" when the focus moves on.
    QStringList tabs;
    for (int i = 0; i < 13; ++i)
        tabs << "Tab";
    keys(tabs);
    type("a");
    keys({"shift+Tab"});
    QCOMPARE(m_book->row(1)[14], QStringLiteral("a"));
    keys({"alt+F4"});
    QVERIFY(gone("住所登録"));

    // In the list window, "ｲ" searches for "ｲ": no record, so 住所変更 opens nothing.
    window("ぬ：住所録");
    keys({"Tab", "Return"});
    QVERIFY(!window("住所表示／住所変更").isEmpty());
    type("ｲ");
    keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Return"}); // 検索開始
    keys({"Tab", "Return"});                             // 住所変更
    QVERIFY(gone("住所登録"));
    // The whole reading finds the record, and 住所変更 opens it: the keys did reach the window.
    keys({"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "ctrl+a"});
    type("ｲﾄｳ");
    keys({"Tab", "ctrl+a", "BackSpace", "Tab", "Tab", "Tab", "Tab", "Return"}); // key 1 emptied, 検索開始
    keys({"Tab", "Return"});
    QVERIFY(!window("住所登録", 3000).isEmpty());
}

void TestDesktop::promptCentred()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    startProgram(QStringLiteral("pw"), Rows{{"ｱ"}});
    const QString prompt = window("パスワード入力");
    QVERIFY(!prompt.isEmpty());
    QSize size;
    const QPoint at = outerTopLeft(prompt, &size);
    const QPoint centre = at + QPoint(size.width() / 2, size.height() / 2);
    QVERIFY2(std::abs(centre.x() - 640) <= 1 && std::abs(centre.y() - 512) <= 1,
             qPrintable(QStringLiteral("centre at %1, %2").arg(centre.x()).arg(centre.y())));
    type("pw");
    keys({"Return"});
    QVERIFY(!window("ぬ：住所録").isEmpty());
}

} // namespace

void TestDesktop::postalListTakesKeys()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    startProgram({}, Rows{{"ｲﾄｳ", "伊藤"}});
    // Japan Post's data for a few places beside the program, as the build puts the whole.
    QVERIFY(!installPostalData(m_book->dir.path()).isEmpty());
    QVERIFY(!window("ぬ：住所録").isEmpty());
    keys({"Return"});
    QVERIFY(!window("住所登録").isEmpty());
    // A code of two wards: the list takes Down and Enter, and the typing goes on at 住所's end.
    keys({"Tab", "Tab"});
    type("0040000");
    keys({"Tab"});
    QTest::qWait(500);
    keys({"Down", "Return"});
    type("1-1");
    keys({"alt+F4"});
    QVERIFY(gone("住所登録"));
    QCOMPARE(m_book->row(1)[3], QStringLiteral("0040000"));
    QCOMPARE(m_book->row(1)[4], QStringLiteral("北海道札幌市清田区1-1"));
}

void TestDesktop::reportFitsAtDoubleScale()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    // The report program at 200 % on a 1280 × 1024 screen: it fits, centred, its buttons on the
    // screen; its windows' class is the one its desktop entry names.
    m_book = std::make_unique<Book>(Rows{{"ｲﾄｳ", "伊藤"}});
    m_conf = std::make_unique<QTemporaryDir>();
    QVERIFY(QFile::copy(qEnvironmentVariable("NURABE_APP_DIR") + "/NURABERP.exe", m_book->dir.path() + "/NURABERP.exe"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_SCALE_FACTOR", "2");
    env.insert("XDG_CONFIG_HOME", m_conf->path());
    m_program.setProcessEnvironment(env);
    m_program.setStandardInputFile(QProcess::nullDevice());
    m_program.start(m_book->dir.path() + "/NURABERP.exe", {});
    QVERIFY(m_program.waitForStarted());
    const QString report = window("ぬ：住所録　印刷", 15000);
    QVERIFY(!report.isEmpty());
    QSize size;
    const QPoint at = outerTopLeft(report, &size);
    QVERIFY2(at.x() >= 0 && at.y() >= 0 && at.x() + size.width() <= 1280 && at.y() + size.height() <= 1024,
             qPrintable(QStringLiteral("at %1,%2 size %3x%4").arg(at.x()).arg(at.y()).arg(size.width()).arg(size.height())));
    QVERIFY(std::abs(at.x() + size.width() / 2 - 640) <= 40);
    QVERIFY(x("xprop", {"-id", report, "WM_CLASS"}).contains("\"NURABERP\""));
    keys({"alt+F4"});
    QVERIFY(gone("ぬ：住所録　印刷"));
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
