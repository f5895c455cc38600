// The real program on a real X display with a window manager (Xvfb and openbox), driven by the
// keyboard through xdotool: what an offscreen test cannot see, frames and placement, keys into
// focused buttons and combos. Skipped, with the reason, where the X tools are not installed; where
// they are and do not start, the suite fails.
#include "Fixture.h"
#include "Skip.h"

#include "base/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "PostalFixture.h"
#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtEndian>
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
    void darkThemeKeepsTheIdReadable();
    void growsWithTheDesktopFont_data();
    void growsWithTheDesktopFont();
    void longPasswordIsSaid();
#ifndef NURABE_SANITIZED // a sanitizer keeps freed memory aside and maps terabytes a core would dump
    void oldPasswordForgotten();
#endif
    void silentServerLeavesTheReportFree();
    void printsFromThePrintPage();
    // Last: it puts the suite on a screen of its own.
    void reportFitsALaptop_data();
    void reportFitsALaptop();

private:
    // Runs an X client to its end; its standard output, trimmed.
    QString x(const QString& program, const QStringList& args, int timeoutMs = 10000);
    // The keys, in order, into whatever has the focus as each arrives.
    void keys(const QStringList& k);
    void type(const QString& text);
    // The window of that exact title, waited for; 0 when it does not come. A program started under
    // the address sanitizer on a busy machine took more than 8 s, now and then, to show its first.
    QString window(const QString& title, int timeoutMs = 30000);
    // A dialog (a message box) of that exact title, waited for; 0 when none comes.
    QString dialog(const QString& title, int timeoutMs = 30000);
    // Whether one of the program's visible windows is as `is` says (a pop-up, a tooltip).
    bool programShows(const std::function<bool(const QString&)>& is);
    // No window of that title, waited for.
    bool gone(const QString& title, int timeoutMs = 15000);
    // No window of that title comes after what was just done: the program is given its time.
    bool staysAway(const QString& title);
    QPoint outerTopLeft(const QString& win, QSize* outerSize = nullptr);
    QPoint innerTopLeft(const QString& win);
    // The book, with Japan Post's data beside it where `postal`, then the program.
    void startProgram(const QString& password = QString(), const Rows& rows = {}, const QProcessEnvironment& extra = {},
                      bool postal = false);
    void startReport(const QProcessEnvironment& extra = {});
    void launch(const QString& program, const QProcessEnvironment& extra);
    // What the window shows now, read from the X server.
    QImage grab(const QString& win);
    // Qt's own reading of KDE's settings: a desktop with these lines in its kdeglobals.
    QProcessEnvironment kdeDesktop(const QTemporaryDir& home, const QByteArray& globals);

    // The X server of the suite, and of its last cases a laptop's screen.
    void startDisplay(const QString& size);
    void stopDisplay();
    QString m_display;
    QString m_screen;
    QProcess m_xvfb, m_wm, m_program;
    std::unique_ptr<Book> m_book;
    std::unique_ptr<QTemporaryDir> m_conf;
};

void TestDesktop::initTestCase()
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xwd", "xmodmap"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            NU_SKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/test installs it)").arg(tool)));
    startDisplay(QStringLiteral("1280x1024"));
}

void TestDesktop::startDisplay(const QString& size)
{
    // The X server takes the first display number free and says which when it is ready to take
    // clients: no other suite's server, started at the same time, can take the same one.
    m_screen = size;
    m_xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", size + "x24", "-dpi", "96", "-nolisten", "tcp"});
    QVERIFY2(m_xvfb.waitForStarted(), qPrintable(m_xvfb.errorString()));
    QVERIFY2(QTest::qWaitFor([&] { return m_xvfb.canReadLine() || m_xvfb.state() != QProcess::Running; }, 30000),
             "Xvfb said no display number within 30 s");
    const QByteArray number = m_xvfb.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), m_xvfb.readAllStandardError().constData());
    m_display = ":" + QString::fromLatin1(number);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    m_wm.setProcessEnvironment(env);
    m_wm.start("openbox", {});
    QVERIFY2(m_wm.waitForStarted(), qPrintable(m_wm.errorString()));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return x("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id") ||
                            m_wm.state() != QProcess::Running;
                 },
                 30000) &&
                 m_wm.state() == QProcess::Running,
             qPrintable("openbox did not start within 30 s: " + QString::fromUtf8(m_wm.readAllStandardError())));
    // The half-width katakana typed here have no key in the server's map, and xdotool would lend
    // a spare key to each as it types it and take it back after: a program that reads the key
    // after the map has changed again sees another character, or none. Each gets a key of its own.
    QStringList spare;
    for (const QString& line : x("xmodmap", {"-pke"}).split('\n'))
        if (line.trimmed().endsWith('='))
            spare << line.section('=', 0, 0).section(' ', 1).trimmed();
    QStringList map;
    const QStringList kana{"kana_I", "kana_TO", "kana_U"};
    QVERIFY2(spare.size() >= kana.size(), "no spare keys in the X server's map");
    for (qsizetype i = 0; i < kana.size(); ++i)
        map << "-e" << QStringLiteral("keycode %1 = %2").arg(spare[i], kana[i]);
    x("xmodmap", map);
    QVERIFY(x("xmodmap", {"-pke"}).contains("kana_TO"));
}

void TestDesktop::cleanupTestCase()
{
    stopDisplay();
}

void TestDesktop::stopDisplay()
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
    x("xdotool", QStringList{"key", "--delay", "80"} + k);
}

void TestDesktop::type(const QString& text)
{
    x("xdotool", {"type", "--delay", "80", text});
}

QString TestDesktop::window(const QString& title, int timeoutMs)
{
    QString id;
    (void)QTest::qWaitFor(
        [&] {
            id = x("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}).section('\n', 0, 0);
            return !id.isEmpty() || m_program.state() != QProcess::Running;
        },
        timeoutMs);
    if (id.isEmpty()) {
        // What there is instead, for the failure's message, each window's picture kept beside.
        QStringList shown;
        for (const QString& w : x("xdotool", {"search", "--onlyvisible", "--name", ""}).split('\n', Qt::SkipEmptyParts))
            if (const QString name = x("xdotool", {"getwindowname", w}); !name.isEmpty() && name != "Openbox") {
                const QString png = QDir::temp().filePath(QStringLiteral("tst_desktop-%1.png").arg(w));
                grab(w).save(png);
                shown << name + " (" + png + ")";
            }
        // And where the program waits (it once waited for ever on a session bus it tried to start).
        if (m_program.state() == QProcess::Running && !QStandardPaths::findExecutable("gdb").isEmpty()) {
            QProcess gdb;
            gdb.start("gdb", {"-p", QString::number(m_program.processId()), "-batch", "-ex", "thread apply all bt 25"});
            gdb.waitForFinished(60000);
            qWarning("the program's threads: %s", gdb.readAllStandardOutput().constData());
        }
        qWarning("no window %s: the program is %s; it said: %s; the windows shown: %s", qPrintable(title),
                 m_program.state() == QProcess::Running ? "running"
                                                        : qPrintable("ended, " + QString::number(m_program.exitCode())),
                 m_program.readAll().right(4000).constData(), qPrintable(shown.join(" | ")));
        return id;
    }
    // Active, framed by the window manager, and standing still where the program put it.
    QString before;
    (void)QTest::qWaitFor(
        [&] {
            x("xdotool", {"windowactivate", "--sync", id});
            const QString now = x("xwininfo", {"-id", id}) + x("xprop", {"-id", id, "_NET_FRAME_EXTENTS"});
            const bool settled = now == before && now.contains('=') && x("xdotool", {"getactivewindow"}) == id;
            before = now;
            return settled;
        },
        10000);
    return id;
}

QString TestDesktop::dialog(const QString& title, int timeoutMs)
{
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            for (const QString& w :
                 x("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}).split('\n', Qt::SkipEmptyParts))
                if (x("xprop", {"-id", w, "_NET_WM_WINDOW_TYPE"}).contains("DIALOG"))
                    found = w;
            return !found.isEmpty();
        },
        timeoutMs);
    if (!found.isEmpty())
        x("xdotool", {"windowactivate", "--sync", found});
    return found;
}

bool TestDesktop::programShows(const std::function<bool(const QString&)>& is)
{
    for (const QString& w :
         x("xdotool", {"search", "--onlyvisible", "--class", "NURABEDB"}).split('\n', Qt::SkipEmptyParts))
        if (is(w))
            return true;
    return false;
}

bool TestDesktop::gone(const QString& title, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            return x("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}).isEmpty();
        },
        timeoutMs);
}

bool TestDesktop::staysAway(const QString& title)
{
    QTest::qWait(1500);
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

void TestDesktop::startProgram(const QString& password, const Rows& rows, const QProcessEnvironment& extra, bool postal)
{
    m_book = std::make_unique<Book>(rows, password);
    if (postal)
        QVERIFY(!installPostalData(m_book->dir.path()).isEmpty());
    m_conf = std::make_unique<QTemporaryDir>();
    if (!password.isEmpty()) {
        Settings settings(m_conf->path() + "/NURABE");
        QVERIFY(settings.save("NURABEDB_ME", "Startup", "DPAS_FLG", "1"));
    }
    launch("NURABEDB", extra);
}

void TestDesktop::startReport(const QProcessEnvironment& extra)
{
    if (!m_book)
        m_book = std::make_unique<Book>(Rows{{"ｲﾄｳ", "伊藤"}});
    if (!m_conf)
        m_conf = std::make_unique<QTemporaryDir>();
    launch("NURABERP.exe", extra);
}

void TestDesktop::launch(const QString& program, const QProcessEnvironment& extra)
{
    // A copy beside the book, as the program finds its book beside itself.
    const QString copy = m_book->dir.path() + "/" + program;
    QFile::remove(copy);
    QVERIFY(QFile::copy(qEnvironmentVariable("NURABE_APP_DIR") + "/" + program, copy));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", m_conf->path());
    env.insert(extra);
    m_program.setProcessEnvironment(env);
    m_program.setStandardInputFile(QProcess::nullDevice());
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    m_program.start(copy, {});
    QVERIFY(m_program.waitForStarted());
}

QImage TestDesktop::grab(const QString& win)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    p.setProcessEnvironment(env);
    p.start("xwd", {"-id", win, "-silent"});
    if (!p.waitForFinished(10000))
        return {};
    // An X window dump: a header of big-endian 32-bit fields, the window's name, a colour table,
    // then the pixels of a true-colour screen, blue first where the byte order is the least
    // significant first, in 24 or 32 bits each (Xvfb's depth 24 gives 24).
    const QByteArray d = p.readAllStandardOutput();
    auto field = [&](int i) { return qFromBigEndian<quint32>(d.constData() + 4 * i); };
    if (d.size() < 100 || field(7) != 0 || (field(11) != 24 && field(11) != 32))
        return {};
    const int width = int(field(4)), height = int(field(5)), line = int(field(12)), bytes = int(field(11)) / 8;
    const qsizetype start = qsizetype(field(0)) + 12 * qsizetype(field(19));
    if (line < width * bytes || d.size() < start + qsizetype(line) * height)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int xx = 0; xx < width; ++xx) {
            const auto* at = reinterpret_cast<const uchar*>(d.constData() + start + qsizetype(y) * line + bytes * xx);
            image.setPixel(xx, y, qRgb(at[2], at[1], at[0]));
        }
    return image;
}

void TestDesktop::placementAndEnter()
{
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
    QTRY_COMPARE(m_book->row(1)[14], QStringLiteral("a"));
    keys({"alt+F4"});
    QVERIFY(gone("住所登録"));

    // In the list window, "ﾅ" (listed nowhere) searches for "ﾅ": no record, so 住所変更 opens nothing.
    window("ぬ：住所録");
    keys({"Tab", "Return"});
    QVERIFY(!window("住所表示／住所変更").isEmpty());
    type("ﾅ");
    keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Return"}); // 検索開始
    keys({"Tab", "Return"});                             // 住所変更
    QVERIFY(staysAway("住所登録"));
    // "ｲ" completes to the listed reading ｲﾄｳ, which finds the record, and 住所変更 opens it: the
    // keys did reach the window.
    keys({"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "ctrl+a"});
    type("ｲ");
    keys({"Tab", "ctrl+a", "BackSpace", "Tab", "Tab", "Tab", "Tab", "Return"}); // key 1 emptied, 検索開始
    keys({"Tab", "Return"});
    QVERIFY(!window("住所登録").isEmpty());
}

void TestDesktop::promptCentred()
{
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
    // Japan Post's data for a few places beside the program, as the build puts the whole, there
    // before the program starts as it is for a user.
    startProgram({}, Rows{{"ｲﾄｳ", "伊藤"}}, {}, true);
    QVERIFY(!window("ぬ：住所録").isEmpty());
    keys({"Return"});
    QVERIFY(!window("住所登録").isEmpty());
    // A code of two wards: the list takes Down and Enter, and the typing goes on at 住所's end.
    keys({"Tab", "Tab"});
    type("0040000");
    keys({"Tab"});
    // The list is a pop-up of the program's: a window of its own that the window manager does not
    // frame, and no tooltip.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return programShows([&](const QString& w) {
                         return x("xwininfo", {"-id", w}).contains("Override Redirect State: yes") &&
                                !x("xprop", {"-id", w, "_NET_WM_WINDOW_TYPE"}).contains("TOOLTIP");
                     });
                 },
                 15000),
             "no list of places");
    keys({"Down", "Return"});
    type("1-1");
    keys({"alt+F4"});
    QVERIFY(gone("住所登録"));
    QTRY_COMPARE(m_book->row(1)[3], QStringLiteral("0040000"));
    QTRY_COMPARE(m_book->row(1)[4], QStringLiteral("北海道札幌市清田区1-1"));
}

void TestDesktop::reportFitsAtDoubleScale()
{
    // The report program at 200 % on a 1280 × 1024 screen: it fits, centred, its buttons on the
    // screen; its windows' class is the one its desktop entry names.
    QProcessEnvironment scaled;
    scaled.insert("QT_SCALE_FACTOR", "2");
    startReport(scaled);
    const QString report = window("ぬ：住所録　印刷", 15000);
    QVERIFY(!report.isEmpty());
    QSize size;
    const QPoint at = outerTopLeft(report, &size);
    QVERIFY2(
        at.x() >= 0 && at.y() >= 0 && at.x() + size.width() <= 1280 && at.y() + size.height() <= 1024,
        qPrintable(QStringLiteral("at %1,%2 size %3x%4").arg(at.x()).arg(at.y()).arg(size.width()).arg(size.height())));
    QVERIFY(std::abs(at.x() + size.width() / 2 - 640) <= 40);
    QVERIFY(x("xprop", {"-id", report, "WM_CLASS"}).contains("\"NURABERP\""));
    keys({"alt+F4"});
    QVERIFY(gone("ぬ：住所録　印刷"));
}

QProcessEnvironment TestDesktop::kdeDesktop(const QTemporaryDir& home, const QByteArray& globals)
{
    QFile f(home.path() + "/kdeglobals");
    if (!f.open(QIODevice::WriteOnly) || f.write(globals) != globals.size())
        qWarning("cannot write kdeglobals");
    f.close();
    QProcessEnvironment env;
    env.insert("XDG_CURRENT_DESKTOP", "KDE");
    env.insert("KDE_SESSION_VERSION", "5");
    env.insert("KDEHOME", home.path());
    env.insert("XDG_CONFIG_DIRS", home.path());
    return env;
}

void TestDesktop::growsWithTheDesktopFont_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("gnome");
    for (const qreal s : {1.25, 1.5, 2.0})
        QTest::newRow(qPrintable(QStringLiteral("KDE, %1 pt").arg(9 * s))) << s << false;
    // GNOME's 大きな文字 (a text scaling factor of 1.25) over a 12-point interface font, with
    // Qt's own GNOME theme, which reads neither.
    QTest::newRow("GNOME, 12 pt × 1.25") << 12 * 1.25 / 9 << true;
}

void TestDesktop::growsWithTheDesktopFont()
{
    QFETCH(qreal, scale);
    QFETCH(bool, gnome);
    // The font chosen in the desktop's settings, larger than the design's 9 points: every window
    // grows with it, and no label is cut.
    QTemporaryDir home;
    QProcessEnvironment desktop;
    if (gnome) {
        QVERIFY(QDir(home.path()).mkpath("glib-2.0/settings"));
        QFile keyfile(home.path() + "/glib-2.0/settings/keyfile");
        QVERIFY(keyfile.open(QIODevice::WriteOnly));
        keyfile.write("[org/gnome/desktop/interface]\nfont-name='Cantarell 12'\ntext-scaling-factor=1.25\n");
        keyfile.close();
        desktop.insert("XDG_CURRENT_DESKTOP", "GNOME");
        desktop.insert("QT_QPA_PLATFORMTHEME", "gnome");
        desktop.insert("GSETTINGS_BACKEND", "keyfile");
        desktop.insert("XDG_CONFIG_HOME", home.path());
    } else {
        const QByteArray font = "Sans Serif," + QByteArray::number(9 * scale) + ",-1,5,50,0,0,0,0,0";
        desktop = kdeDesktop(home, "[General]\nfont=" + font + "\nmenuFont=" + font + "\n");
    }
    startProgram({}, Rows{{"ｲﾄｳ", "伊藤"}}, desktop);
    const QString menu = window("ぬ：住所録");
    QVERIFY(!menu.isEmpty());
    const auto at = [scale](int twips) { return int(std::lround(twips * 96 * scale / 1440)); };
    const QString info = x("xwininfo", {"-id", menu});
    const int menuWidth = info.section("Width:", 1).section('\n', 0, 0).trimmed().toInt();
    QVERIFY2(std::abs(menuWidth - at(2652)) <= 1, qPrintable(info));
    keys({"Return"});
    const QString entry = window("住所登録");
    QVERIFY(!entry.isEmpty());
    const QImage shot = grab(entry);
    QVERIFY(!shot.isNull());
    QVERIFY2(std::abs(shot.width() - at(5892)) <= 1, qPrintable(QString::number(shot.width())));
    // Each label's ink, row by row: some near its left edge, none at its right one (a label cut
    // short draws its text up to the edge).
    struct Caption {
        int top, width;
    };
    QList<Caption> captions{{120, 1212}};
    for (int i = 0; i < 13; ++i)
        captions << Caption{360 + 240 * i, 1212};
    captions << Caption{3600, 972} << Caption{3840, 972};
    for (const Caption& c : captions) {
        int rightmost = -1, leftmost = shot.width();
        for (int y = at(c.top) + 1; y < at(c.top + 240) - 1; ++y)
            for (int xx = at(120); xx < at(120 + c.width); ++xx)
                if (qGray(shot.pixel(xx, y)) < 100) {
                    rightmost = std::max(rightmost, xx);
                    leftmost = std::min(leftmost, xx);
                }
        const QString where = QStringLiteral("label at %1 twips: ink %2..%3, label %4..%5")
                                  .arg(c.top)
                                  .arg(leftmost)
                                  .arg(rightmost)
                                  .arg(at(120))
                                  .arg(at(120 + c.width));
        QVERIFY2(leftmost <= at(120) + at(60), qPrintable(where));
        QVERIFY2(rightmost < at(120 + c.width) - 2, qPrintable(where));
    }
    keys({"alt+F4"});
    QVERIFY(gone("住所登録"));
}

void TestDesktop::darkThemeKeepsTheIdReadable()
{
    // A desktop with a dark colour scheme (KDE's settings, which Qt itself reads): the text boxes
    // take its dark base, and the ID box stays white with black figures on it.
    QTemporaryDir kde;
    QByteArray globals;
    for (const char* group : {"Button", "Selection", "Tooltip", "View", "Window"})
        globals += QByteArray("[Colors:") + group +
                   "]\nBackgroundNormal=35,38,41\nBackgroundAlternate=45,48,51\n"
                   "ForegroundNormal=235,235,235\nForegroundInactive=160,160,160\n"
                   "ForegroundActive=61,174,233\nForegroundLink=41,128,185\nForegroundVisited=127,140,141\n\n";
    startProgram({}, Rows{{"ｲﾄｳ", "伊藤"}}, kdeDesktop(kde, globals));
    QVERIFY(!window("ぬ：住所録").isEmpty());
    keys({"Return"});
    const QString entry = window("住所登録");
    QVERIFY(!entry.isEmpty());
    const QImage shot = grab(entry);
    QVERIFY(!shot.isNull());
    // The ID box stands at 1440, 120 (1332 × 252 twips), ｼﾒｲ's box at 1440, 360.
    const QRect id(px(1440) + 2, px(120) + 2, px(1332) - 4, px(252) - 4);
    int white = 0, black = 0;
    for (int y = id.top(); y <= id.bottom(); ++y)
        for (int xx = id.left(); xx <= id.right(); ++xx) {
            const int v = qGray(shot.pixel(xx, y));
            white += v > 240;
            black += v < 128;
        }
    QVERIFY2(white > id.width() * id.height() / 2, qPrintable(QString::number(white)));
    QVERIFY2(black > 3, "no figures drawn dark on the ID box"); // the 1
    const QPoint reading(px(1440) + px(3012) - 10, px(360) + px(264) / 2);
    QVERIFY2(qGray(shot.pixel(reading)) < 80, "the text boxes do not follow the dark scheme");
}

void TestDesktop::longPasswordIsSaid()
{
    // The password window takes 14 characters; a typist does not see the stars stop, so a note
    // stands under the box while it is full. Typing all 15 in both boxes sets the first 14, and
    // the start after it takes the 15 typed again (with a word that the password is its first 14).
    startProgram({}, Rows{{"ｲﾄｳ", "伊藤"}});
    QVERIFY(!window("ぬ：住所録").isEmpty());
    keys({"Tab", "Tab", "Tab", "Return"});
    QVERIFY(!window("パスワード設定").isEmpty());
    auto noteShown = [&] {
        return programShows([&](const QString& w) {
            return x("xprop", {"-id", w, "_NET_WM_WINDOW_TYPE"}).contains("TOOLTIP");
        });
    };
    keys({"Return"}); // from 旧, left empty, to 新
    type("abcdefghijklm");
    QVERIFY(!noteShown());
    type("n");
    QVERIFY(QTest::qWaitFor(noteShown, 5000));
    type("o");
    QVERIFY(noteShown());
    keys({"Return"}); // 変更, then the confirmation
    QVERIFY(!window("パスワードの確認").isEmpty());
    type("abcdefghijklmno");
    keys({"Return"});
    QVERIFY(!dialog("ぬ：住所録").isEmpty()); // パスワードが変更されました。
    keys({"Return"});
    QVERIFY(gone("パスワードの確認"));
    m_program.kill();
    m_program.waitForFinished();

    launch("NURABEDB", {});
    QVERIFY(!window("パスワード入力").isEmpty());
    type("abcdefghijklmno");
    keys({"Return"});
    QVERIFY(!dialog("ぬ：住所録").isEmpty()); // the password is its first 14 characters
    keys({"Return"});
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !x("xdotool", {"search", "--onlyvisible", "--name", "^ぬ：住所録$"}).isEmpty() &&
                   dialog("ぬ：住所録", 0).isEmpty();
        },
        30000));
    QVERIFY(gone("パスワード入力"));
}

#ifndef NURABE_SANITIZED
void TestDesktop::oldPasswordForgotten()
{
    // After a change, with the password window closed, no copy of the old password is left in the
    // program's memory: a core of it holds neither its UTF-16 nor its UTF-8 (a connect text kept
    // after use held ";PWD=" and the old password).
    if (QStandardPaths::findExecutable("gcore").isEmpty())
        NU_SKIP("gcore (gdb) is not installed; scripts/test installs it.");
    const QString old = QStringLiteral("oldpw") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    startProgram(old, Rows{{"ｲﾄｳ", "伊藤"}});
    QVERIFY(!window("パスワード入力").isEmpty());
    type(old);
    keys({"Return"});
    QVERIFY(!window("ぬ：住所録").isEmpty());
    keys({"Tab", "Tab", "Tab", "Return"});
    QVERIFY(!window("パスワード設定").isEmpty());
    type(old);
    keys({"Return"});
    type("newpass456");
    keys({"Return"});
    QVERIFY(!window("パスワードの確認").isEmpty());
    type("newpass456");
    keys({"Return"});
    QVERIFY(!dialog("ぬ：住所録").isEmpty()); // パスワードが変更されました。
    keys({"Return"});
    QVERIFY(!window("パスワード設定").isEmpty());
    keys({"alt+F4"});
    QVERIFY(gone("パスワード設定"));

    QTemporaryDir cores;
    QProcess gcore;
    gcore.start("gcore", {"-o", cores.filePath("core"), QString::number(m_program.processId())});
    QVERIFY(gcore.waitForFinished(120000));
    const QString core = cores.filePath("core.%1").arg(m_program.processId());
    QFile f(core);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(QString::fromUtf8(gcore.readAllStandardError())));
    const uchar* bytes = f.map(0, f.size());
    QVERIFY(bytes);
    const QByteArrayView all(reinterpret_cast<const char*>(bytes), f.size());
    const QByteArray utf16(reinterpret_cast<const char*>(old.utf16()), old.size() * 2);
    QCOMPARE(all.count(QByteArrayView(utf16)), 0);
    QCOMPARE(all.count(QByteArrayView(old.toUtf8())), 0);
    // The new password is in use, and is there: the core is of the right process.
    const QString now = QStringLiteral("newpass456");
    QVERIFY(all.count(QByteArrayView(reinterpret_cast<const char*>(now.utf16()), now.size() * 2)) > 0);
}
#endif

void TestDesktop::silentServerLeavesTheReportFree()
{
    // A server that takes the connection and never answers: 接続テスト brings 接続中… with its
    // cancel, Escape ends the wait, and the window goes on taking keys.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    m_book = std::make_unique<Book>(Rows{{"ｲﾄｳ", "伊藤"}});
    m_conf = std::make_unique<QTemporaryDir>();
    Settings settings(m_conf->path() + "/NURABE");
    QVERIFY(settings.save("NURABERP", "Sync", "Url", QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())));
    QVERIFY(settings.save("NURABERP", "Sync", "User", "alice"));
    startReport();
    const QString report = window("ぬ：住所録　印刷", 15000);
    QVERIFY(!report.isEmpty());
    // To the 同期 page, then from its address through the user name to the password.
    keys({"ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "Tab", "Tab", "Tab"});
    type("secret");
    keys({"Tab", "Tab", "Tab", "space"});
    QVERIFY(!window("同期", 3000).isEmpty());
    keys({"Escape"});
    QVERIFY(gone("同期", 1000));
    keys({"alt+F4"});
    QVERIFY(gone("ぬ：住所録　印刷"));
}

void TestDesktop::printsFromThePrintPage()
{
    // The report program on the test printer (tests/printer/queue): 印刷(P) sends the cards as one
    // job, kept by the printer; on the A4-only printer, chosen by keys, the missing paper is said
    // in a box and nothing reaches it.
    QTemporaryDir queue;
    QFile::setPermissions(queue.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString script = qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/printer/queue";
    QProcess start;
    start.start(script, {"start", queue.filePath("q")});
    QVERIFY(start.waitForFinished(120000));
    if (start.exitCode() == 77)
        NU_SKIP(qPrintable("no printer queue here: " + QString::fromUtf8(start.readAllStandardError())));
    const auto stop = qScopeGuard([&] { QProcess::execute(script, {"stop", queue.filePath("q")}); });
    QVERIFY2(start.exitCode() == 0, start.readAllStandardError().constData());
    QProcessEnvironment env;
    env.insert("CUPS_SERVER", QString::fromUtf8(start.readAllStandardOutput()).section("CUPS_SERVER=", 1).trimmed());
    m_book = std::make_unique<Book>(Rows{{"ｱｵｷ", "青木 一郎", "100-0001", "東京都千代田区千代田1-1"},
                                         {"ｲﾄｳ", "伊藤 花子", "530-0001", "大阪府大阪市北区梅田3-1-1"}});
    m_conf = std::make_unique<QTemporaryDir>();
    QVERIFY(Settings(m_conf->path() + "/NURABE").save("NURABERP", "Print", "Printer", "hagaki"));
    startReport(env);
    const QString title = "ぬ：住所録　印刷";
    QVERIFY(!window(title, 15000).isEmpty());
    const QDir hagaki(queue.filePath("q/spool/hagaki")), a4only(queue.filePath("q/spool/a4only"));
    keys({"alt+p"});
    QVERIFY2(QTest::qWaitFor([&] { return !hagaki.entryList(QDir::Files).isEmpty(); }, 60000),
             "the printer kept no job");
    QCOMPARE(hagaki.entryList(QDir::Files).size(), 1);

    // To the printer's box by its key, one up to the A4-only printer, and print again.
    keys({"alt+r", "Up", "alt+p"});
    QVERIFY(QTest::qWaitFor(
        [&] {
            return x("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"})
                       .split('\n', Qt::SkipEmptyParts)
                       .size() == 2;
        },
        15000));
    keys({"Return"});
    QTest::qWait(2000);
    QVERIFY(a4only.entryList(QDir::Files).isEmpty());
    QCOMPARE(hagaki.entryList(QDir::Files).size(), 1);
    QString chosen;
    QVERIFY(Settings(m_conf->path() + "/NURABE").get("NURABERP", "Print", "Printer", QString(), &chosen));
    QCOMPARE(chosen, QString("a4only"));
    keys({"alt+F4"});
    QVERIFY(gone(title));
}

void TestDesktop::reportFitsALaptop_data()
{
    QTest::addColumn<qreal>("points");
    QTest::newRow("14 pt") << 14.0;
    QTest::newRow("18 pt") << 18.0;
}

void TestDesktop::reportFitsALaptop()
{
    // A laptop's 1280 × 800 screen with a desktop font of 14 and 18 points: the report window,
    // framed by the window manager, is on the screen (its dialogs are checked so by tst_report,
    // on a screen of that size with frames).
    QFETCH(qreal, points);
    if (m_screen != QLatin1String("1280x800")) {
        stopDisplay();
        startDisplay(QStringLiteral("1280x800"));
    }
    QTemporaryDir kde;
    const QByteArray font = "Sans Serif," + QByteArray::number(points) + ",-1,5,50,0,0,0,0,0";
    startReport(kdeDesktop(kde, "[General]\nfont=" + font + "\nmenuFont=" + font + "\n"));
    const auto onScreen = [](const QPoint& at, const QSize& size) {
        return at.x() >= 0 && at.y() >= 0 && at.x() + size.width() <= 1280 && at.y() + size.height() <= 800;
    };
    const auto said = [](const char* what, const QPoint& at, const QSize& size) {
        return QStringLiteral("%1 at %2,%3 size %4x%5")
            .arg(QLatin1String(what))
            .arg(at.x())
            .arg(at.y())
            .arg(size.width())
            .arg(size.height());
    };
    const QString report = window("ぬ：住所録　印刷", 15000);
    QVERIFY(!report.isEmpty());
    QSize size;
    const QPoint at = outerTopLeft(report, &size);
    QVERIFY2(onScreen(at, size), qPrintable(said("report", at, size)));
    keys({"alt+F4"});
    QVERIFY(gone("ぬ：住所録　印刷"));
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
