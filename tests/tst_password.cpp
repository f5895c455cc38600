#include "GuiFixture.h"
#include "Skip.h"

#include "platform/PasswordBox.h"
#include "platform/Twips.h"
#include "startup/NURABEMA.h"
#include "store/Backup.h"
#include "store/BookCopy.h"
#include "store/BookMessages.h"
#include "store/Connect.h"
#include "store/Database.h"
#include "store/FaultPoint.h"
#include "store/PageCheck.h"
#include "store/PasswordChange.h"
#include "store/PasswordLimit.h"
#include "windows/DB_PASWARD.h"
#include "windows/DB_PASWARD_KAKUNIN.h"
#include "windows/DB_PASWARD_SET.h"
#include "windows/GuiHost.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <sys/statvfs.h>

namespace {

void click(QWidget* w, const char* name)
{
    QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
}

bool plainFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

QString flag(Settings& s, const char* app)
{
    QString v;
    s.get(app, "Startup", "DPAS_FLG", "ERROR", &v);
    return v;
}

// Runs the start-up with the real prompt, answering it with the passwords given in turn
// ("<cancel>" presses キャンセル).
struct StartRun {
    bool menu = false;
    bool prompted = false;
};

StartRun start(Gui& gui, const QStringList& typed)
{
    StartRun r;
    QTimer::singleShot(0, [&] {
        auto* prompt = qobject_cast<DB_PASWARD*>(Form::find("DB_PASWARD"));
        if (!prompt)
            return;
        r.prompted = true;
        for (const QString& t : typed) {
            if (!Form::find("DB_PASWARD"))
                break;
            if (t == "<cancel>") {
                click(prompt, "Command2");
                break;
            }
            auto* box = child<PasswordBox>(prompt, "Text1");
            box->clear();
            typeText(box, t);
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    GuiHost host(gui.ctx);
    r.menu = NURABEMA::Main(gui.app, gui.settings, host, gui.app.APP_PATH + "/NURABEDB");
    if (!backupFinished())
        qFatal("the backup did not finish");
    return r;
}

// Answers the confirmation that follows 変更 with a new password: types `typed` into it as a user
// would and presses Enter, or Esc when `typed` is "<cancel>". *asked tells whether it came.
void confirmNext(const QString& typed, bool* asked = nullptr)
{
    if (asked)
        *asked = false;
    // Each pending tick holds the answer; the answer itself only a weak reference to itself, so
    // that it is freed after its last tick.
    auto answer = std::make_shared<std::function<void(int)>>();
    *answer = [typed, asked, self = std::weak_ptr(answer)](int triesLeft) {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != "DB_PASWARD_KAKUNIN") {
            if (triesLeft > 0)
                QTimer::singleShot(10, [next = self.lock(), triesLeft] { (*next)(triesLeft - 1); });
            return;
        }
        if (asked)
            *asked = true;
        auto* box = child<PasswordBox>(d, "Text1");
        if (typed == "<cancel>") {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        typeText(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
    };
    QTimer::singleShot(0, [answer] { (*answer)(300); });
}

// Backups as a year of use leaves them: two generations under `password`, one from long ago under
// another password, and one from before there was any.
void seedBackups(Gui& gui, const QString& password)
{
    QVERIFY(QDir().mkdir(gui.app.BACK_PATH));
    for (int i = 0; i < 2; ++i) {
        gui.book.insert({QStringLiteral("ｳ%1").arg(i)});
        auto db = Database::open(gui.book.path, password, Database::Shared);
        QCOMPARE(Backup::snapshot(db->handle(), gui.book.path, password, gui.app.BACK_PATH).kind,
                 Backup::Outcome::Made);
    }
    // The copies are keyed with the key the book's open derived, salt and all: none derived again.
    if (!password.isEmpty())
        for (const QString& g : Backup::generations(gui.app.BACK_PATH))
            QCOMPARE(PageCheck::saltOf(g), PageCheck::saltOf(gui.book.path));
    Database::dropIdle();
    QString err;
    QVERIFY(Table::createEmpty(gui.app.BACK_PATH + "/NDATA-20200101-000000.mdb", &err, QStringLiteral("他")));
    QVERIFY(Table::createEmpty(gui.app.BACK_PATH + "/NDATA-20190101-000000.mdb", &err));
}

// Every backup the restore may use opens with `now` and not with `other`, but `untouched`.
void backupsUnder(const QString& backDir, const QString& now, const QString& other, const QStringList& untouched = {})
{
    QStringList all = Backup::generations(backDir);
    all << Backup::latestOf(backDir);
    for (const QString& u : untouched)
        all.removeAll(u);
    for (const QString& g : all) {
        QVERIFY2(BookCopy::countWith(g, now) >= 0, qPrintable(g + " does not open with " + now));
        QVERIFY2(BookCopy::countWith(g, other) < 0, qPrintable(g + " opens with " + other));
    }
}

void noTemporaryFiles(const Gui& gui)
{
    for (const QString& dir : {gui.app.APP_PATH, gui.app.BACK_PATH})
        for (const QString& n : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(!n.startsWith('.'), qPrintable(dir + "/" + n + " left behind"));
}

// Opens the password window, types both passwords and presses 変更, confirming the new one.
void changeInWindow(Gui& gui, const QString& from, const QString& to)
{
    Form* w = gui.open("DB_PASWARD_SET");
    typeText(child<PasswordBox>(w, "MaskEdBox1_0"), from);
    typeText(child<PasswordBox>(w, "MaskEdBox1_1"), to);
    confirmNext(to);
    click(w, "Command1");
    Help::quit();
    w->close();
}

} // namespace

class TestPassword : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Gui::setUpOnce(); }
    void startup_data();
    void startup();
    void promptLayout();
    void change_data();
    void change();
    void oldPasswordWrong();
    void fourteenCharactersSaid();
    void removalAskedAndSaid();
    void bookPromptTakesTheFirstFourteen();
    void wrongPasswordSelected();
    void refusedWhileListOpen();
    void enterMovesAndChanges();
    void longPasswordRefusedWhole_data();
    void longPasswordRefusedWhole();
    void confirmation_data();
    void confirmation();
    void failureAtEveryStep();
    void fullBackupDisk();
    void startFinishesChange();
    void damagedFirstPage_data();
    void damagedFirstPage();
};

void TestPassword::startup_data()
{
    QTest::addColumn<QString>("filePassword");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("prompted");
    QTest::addColumn<bool>("menu");
    QTest::addColumn<int>("wrongMessages");
    QTest::addColumn<QString>("other"); // the one message that is not about a wrong password
    QTest::newRow("plain file") << ""
                                << "" << QStringList{} << false << true << 0 << "";
    QTest::newRow("protected, fresh settings") << "秘密 の;鍵"
                                               << "" << QStringList{"秘密 の;鍵"} << true << true << 0 << "";
    // A book that opens without a password is never asked one, whatever the flag says: the flag
    // may be left from before its password was removed.
    QTest::newRow("flag left, file plain") << ""
                                           << "flag" << QStringList{} << false << true << 0 << "";
    // A password typed past the 14 characters the change window took was kept as its first 14.
    QTest::newRow("15 typed, kept as 14")
        << "abcdefghijklmn"
        << "" << QStringList{"abcdefghijklmno"} << true << true << 0 << PasswordLimit::note();
    QTest::newRow("15 typed, neither opens") << "pw"
                                             << "" << QStringList{"abcdefghijklmno", "pw"} << true << true << 1 << "";
    QTest::newRow("wrong then right") << "pw"
                                      << "" << QStringList{"PW", "", "pw"} << true << true << 2 << "";
    QTest::newRow("cancel") << "pw"
                            << "" << QStringList{"x", "<cancel>"} << true << false << 1 << "";
    // A damaged or locked book is said as such, not taken for one that needs a password.
    QTest::newRow("damaged file") << ""
                                  << "damaged" << QStringList{} << false << false << 0
                                  << BookMessages::damaged(Database::Damaged).text;
    QTest::newRow("locked file") << ""
                                 << "locked" << QStringList{} << false << false << 0 << BookMessages::inUse().text;
    QTest::newRow("locked file, flag set")
        << ""
        << "locked,flag" << QStringList{} << false << false << 0 << BookMessages::inUse().text;
}

void TestPassword::startup()
{
    QFETCH(QString, filePassword);
    QFETCH(QString, setup);
    QFETCH(QStringList, typed);
    QFETCH(bool, prompted);
    QFETCH(bool, menu);
    QFETCH(int, wrongMessages);
    QFETCH(QString, other);
    Gui gui(Rows{{"ｱ"}}, filePassword);
    gui.app = AppState();
    gui.app.APP_PATH = gui.book.dir.path();
    if (setup.contains("flag"))
        gui.settings.save("NURABEDB_ME", "Startup", "DPAS_FLG", "1");
    if (setup == "damaged") {
        QFile f(gui.book.path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(100);
        f.write(QByteArray(4000, '\xff'));
    }
    std::shared_ptr<Database> hold;
    if (setup.contains("locked"))
        hold = Database::open(gui.book.path, QString(), Database::Exclusive);

    const StartRun r = start(gui, typed);
    QCOMPARE(r.prompted, prompted);
    QCOMPARE(r.menu, menu);
    QCOMPARE(bool(Form::find("JYUUSYO")), menu);
    QVERIFY(!Form::find("DB_PASWARD"));
    QCOMPARE(flag(gui.settings, "NURABEDB_ME"),
             prompted || setup.contains("flag") ? QStringLiteral("1") : QStringLiteral("ERROR"));
    if (!other.isEmpty())
        QCOMPARE(MsgBox::shown().takeLast().text, other);
    QCOMPARE(MsgBox::shown().size(), wrongMessages);
    for (const Message& m : MsgBox::shown()) {
        QCOMPARE(m.text, QStringLiteral("パスワードが違います。"));
        QCOMPARE(m.title, QStringLiteral("エラー"));
        QCOMPARE(m.icon, Message::Warning);
    }
    if (menu)
        QCOMPARE(gui.app.DB_PAS, filePassword);
    if (!menu && prompted)
        QCOMPARE(gui.app.PAS_RESULT, AppState::PasCancelled);
}

void TestPassword::promptLayout()
{
    Gui gui;
    DB_PASWARD p(gui.ctx);
    QCOMPARE(p.windowTitle(), QStringLiteral("パスワード入力"));
    QVERIFY(
        !(p.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(p.inner()->size(), Twips::size(2532, 1092));
    QCOMPARE(p.helpTopic(), 0);
    auto* box = child<PasswordBox>(&p, "Text1");
    QCOMPARE(box->echoMode(), QLineEdit::Password);
    QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int('*'));
    QCOMPARE(box->maxLength(), 32767);
    QCOMPARE(child<QPushButton>(&p, "Command1")->text(), QStringLiteral("ＯＫ"));
    QVERIFY(!child<QPushButton>(&p, "Command1")->isDefault());
}

void TestPassword::change_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("set on a plain file") << ""
                                         << "新しい鍵";
    QTest::newRow("change") << "古い鍵"
                            << "new key 14 chr";
    QTest::newRow("remove") << "古い鍵"
                            << "";
}

void TestPassword::change()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    Gui gui(Rows{{"ｱ", "青木"}, {"ｲ", "伊藤"}}, from);
    // Backups taken with this password, and one from the time of another password.
    QVERIFY(QDir().mkdir(gui.app.BACK_PATH));
    for (int i = 0; i < 2; ++i) {
        gui.book.insert({QStringLiteral("ｳ%1").arg(i)});
        auto db = Database::open(gui.book.path, from, Database::Shared);
        QCOMPARE(Backup::snapshot(db->handle(), gui.book.path, from, gui.app.BACK_PATH).kind, Backup::Outcome::Made);
    }
    const QString older = gui.app.BACK_PATH + "/NDATA-20200101-000000.mdb";
    QString err;
    QVERIFY(Table::createEmpty(older, &err, QStringLiteral("他")));
    ::chmod(QFile::encodeName(gui.book.path).constData(), 0640);
    Form* menu = gui.open("JYUUSYO");
    QTest::mouseClick(child<QPushButton>(menu, "Command5"), Qt::LeftButton);
    Form* w = Form::find("DB_PASWARD_SET");
    QVERIFY(w && QTest::qWaitForWindowActive(w));
    QCOMPARE(w->frameGeometry().bottom() + 1, menu->frameGeometry().top());
    QCOMPARE(w->frameGeometry().left(), menu->frameGeometry().left());
    typeText(child<PasswordBox>(w, "MaskEdBox1_0"), from);
    typeText(child<PasswordBox>(w, "MaskEdBox1_1"), to);
    bool asked = false;
    confirmNext(to, &asked);
    click(w, "Command1");
    QCOMPARE(asked, !to.isEmpty()); // removing the password locks nobody out: nothing to confirm
    // A removal is asked about first (and answered はい here).
    if (to.isEmpty())
        QCOMPARE(MsgBox::shown().takeFirst().text, DB_PASWARD_SET::removeQuestion().text);
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].text, to.isEmpty() ? QStringLiteral("パスワードを解除しました。")
                                                   : QStringLiteral("パスワードが変更されました。"));
    QCOMPARE(MsgBox::shown()[0].icon, Message::Information);
    QCOMPARE(Help::topicShown(), 18);
    Help::quit();
    QCOMPARE(gui.app.DB_PAS, to);
    QCOMPARE(flag(gui.settings, "NURABEDB_SU"), QStringLiteral("1"));
    QCOMPARE(plainFile(gui.book.path), to.isEmpty());
    // A rewrite keeps the book's mode, never wider than its owner's.
    QCOMPARE(modeOf(gui.book.path), 0600u);
    // Every backup now opens with the new password only. The one under a password of long ago,
    // which nothing here can rewrite, is set aside under a name that says so, and kept.
    const QStringList gens = Backup::generations(gui.app.BACK_PATH);
    QCOMPARE(gens.size(), 2);
    const QStringList rekeyed = QStringList(gens) << Backup::latestOf(gui.app.BACK_PATH);
    for (const QString& g : rekeyed) {
        QVERIFY2(BookCopy::intact(g, to), qPrintable(g));
        QCOMPARE(plainFile(g), to.isEmpty());
        if (from != to)
            QCOMPARE(BookCopy::countWith(g, from), -1);
        QCOMPARE(modeOf(g), 0600u);
    }
    QVERIFY(!QFileInfo::exists(older));
    QVERIFY(BookCopy::intact(gui.app.BACK_PATH + "/NDATA-oldpassword-20200101-000000.mdb", QStringLiteral("他")));
    QVERIFY(QDir(gui.app.BACK_PATH).entryList(QDir::Hidden | QDir::Files).filter(QRegularExpression("^\\.")).isEmpty());
    click(w, "Command3");

    // A window opened now works with the new password.
    Form* entry = gui.open("J_TOURO");
    QVERIFY(entry);
    QCOMPARE(child<QLabel>(entry, "Label2_0")->text(), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(entry, "Text1_1")->text(), QStringLiteral("青木"));
    entry->close();
    menu->close();

    // The next start asks for the new password when there is one.
    gui.app = AppState();
    gui.app.APP_PATH = gui.book.dir.path();
    MsgBox::shown().clear();
    const StartRun r = start(gui, {to});
    QVERIFY(r.menu);
    QCOMPARE(r.prompted, !to.isEmpty());
    QCOMPARE(gui.app.DB_PAS, to);
}

void TestPassword::oldPasswordWrong()
{
    Gui gui(Rows{{"ｱ"}}, "right");
    Form* w = gui.open("DB_PASWARD_SET");
    QFile f(gui.book.path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    typeText(child<PasswordBox>(w, "MaskEdBox1_0"), "wrong");
    typeText(child<PasswordBox>(w, "MaskEdBox1_1"), "new");
    click(w, "Command1");
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].text, QStringLiteral("パスワードが変更できませんでした。"));
    QCOMPARE(MsgBox::shown()[0].title, QStringLiteral("エラー"));
    QCOMPARE(gui.app.DB_PAS, QStringLiteral("right"));
    QCOMPARE(flag(gui.settings, "NURABEDB_SU"), QStringLiteral("ERROR"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(Help::topicShown(), 0);
}

void TestPassword::fourteenCharactersSaid()
{
    // A typist does not see the stars stop: the note stands under the box while it is full, and
    // says that what comes after is refused.
    Gui gui(Rows{{"ｱ"}});
    Form* w = gui.open("DB_PASWARD_SET");
    QVERIFY(QTest::qWaitForWindowActive(w));
    auto* box = child<PasswordBox>(w, "MaskEdBox1_1");
    box->setFocus();
    QLabel* note = box->note();
    QVERIFY(note);
    QCOMPARE(note->text(), DB_PASWARD_SET::tooLong());
    QVERIFY(note->text().contains("受け付けません"));
    typeText(box, "abcdefghijklm");
    QVERIFY(!note->isVisible());
    QTest::keyClick(box, Qt::Key_N);
    QVERIFY(note->isVisible());
    QTest::keyClick(box, Qt::Key_O);
    QCOMPARE(box->text(), QStringLiteral("abcdefghijklmn"));
    // No tooltip that fades: the note is there as long as the box is full.
    QTest::qWait(200);
    QVERIFY(note->isVisible());
    QVERIFY(note->geometry().top() >= box->mapToGlobal(QPoint(0, box->height())).y());
    // Typed over a selection, the same length is no overflow, and the box is still full.
    box->setSelection(13, 1);
    QTest::keyClick(box, Qt::Key_Z);
    QCOMPARE(box->text(), QStringLiteral("abcdefghijklmz"));
    QVERIFY(note->isVisible());
    // Shorter again, or left: the note goes.
    QTest::keyClick(box, Qt::Key_Backspace);
    QVERIFY(!note->isVisible());
    QTest::keyClick(box, Qt::Key_Y);
    QVERIFY(note->isVisible());
    QTest::keyClick(box, Qt::Key_Tab);
    QVERIFY(!note->isVisible());
}

void TestPassword::removalAskedAndSaid()
{
    // A paste of 15 characters into 新 is refused whole and leaves it empty; 変更 then used to
    // remove the password in silence, the start kept asking for one, and only an empty box
    // opened the book.
    Gui gui(Rows{{"ｱ", "青木"}}, "oldpass123");
    gui.settings.save("NURABEDB_ME", "Startup", "DPAS_FLG", "1"); // as the start's probe left it
    Form* w = gui.open("DB_PASWARD_SET");
    QVERIFY(QTest::qWaitForWindowActive(w));
    typeText(child<PasswordBox>(w, "MaskEdBox1_0"), "oldpass123");
    auto* fresh = child<PasswordBox>(w, "MaskEdBox1_1");
    fresh->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("abcdefghijklmno"));
    QTest::keyClick(fresh, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(fresh->text(), QString());

    // いいえ, the default: nothing changes.
    gui.answers << Message::AnsNo;
    click(w, "Command1");
    QCOMPARE(MsgBox::shown().size(), 1);
    const Message asked = MsgBox::shown().takeFirst();
    QCOMPARE(asked.text, QStringLiteral("パスワードを解除しますか？ 住所録とバックアップは暗号化されなくなります。"));
    QCOMPARE(asked.buttons, Message::YesNo);
    QVERIFY(asked.defaultNo);
    QVERIFY(!plainFile(gui.book.path));
    QCOMPARE(BookCopy::countWith(gui.book.path, "oldpass123"), 1);
    QCOMPARE(gui.app.DB_PAS, QStringLiteral("oldpass123"));
    QCOMPARE(Help::topicShown(), 0);

    // はい: removed, and said so.
    gui.answers << Message::AnsYes;
    click(w, "Command1");
    QCOMPARE(MsgBox::shown().size(), 2);
    QCOMPARE(MsgBox::shown()[1].text, QStringLiteral("パスワードを解除しました。"));
    Help::quit();
    QVERIFY(plainFile(gui.book.path));
    QCOMPARE(gui.app.DB_PAS, QString());
    click(w, "Command3");

    // The next start asks for nothing.
    QCOMPARE(flag(gui.settings, "NURABEDB_ME"), QStringLiteral("ERROR"));
    gui.app = AppState();
    gui.app.APP_PATH = gui.book.dir.path();
    MsgBox::shown().clear();
    const StartRun r = start(gui, {});
    QVERIFY(r.menu);
    QVERIFY(!r.prompted);
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestPassword::bookPromptTakesTheFirstFourteen()
{
    // The report program started on its own asks the book's password with the same prompt: 15
    // typed where the book took 14 opens it, and the 14 are what it goes on with.
    Gui gui(Rows{{"ｱ"}}, "abcdefghijklmn");
    QTimer::singleShot(0, [] {
        auto* prompt = qobject_cast<DB_PASWARD*>(Form::find("DB_PASWARD"));
        QVERIFY(prompt);
        typeText(child<PasswordBox>(prompt, "Text1"), "abcdefghijklmnopq");
        QTest::keyClick(child<PasswordBox>(prompt, "Text1"), Qt::Key_Return);
    });
    GuiHost host(gui.ctx);
    QString typed;
    const QString path = gui.book.path;
    QVERIFY(host.askBookPassword(
        [&path](const QString& pw) { return Database::test(path, Connect::direct(pw)) == Database::None; }, &typed));
    QCOMPARE(typed, QStringLiteral("abcdefghijklmn"));
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].text, PasswordLimit::note());

    // An old address book's password is its own: nothing of it is cut, and the prompt says whose.
    MsgBox::shown().clear();
    QTimer::singleShot(0, [] {
        auto* prompt = qobject_cast<DB_PASWARD*>(Form::find("DB_PASWARD"));
        QVERIFY(prompt);
        QCOMPARE(prompt->windowTitle(), QStringLiteral("以前の住所録のパスワード"));
        QCOMPARE(child<QLabel>(prompt, "Label1")->text(), QStringLiteral("以前の住所録のパスワード"));
        typeText(child<PasswordBox>(prompt, "Text1"), "abcdefghijklmnopq");
        QTest::keyClick(child<PasswordBox>(prompt, "Text1"), Qt::Key_Return);
        QTimer::singleShot(0, [prompt] { click(prompt, "Command2"); });
    });
    QVERIFY(!host.askPassword([](const QString& pw) { return pw == "abcdefghijklmn"; }, &typed));
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].text, QStringLiteral("パスワードが違います。"));
}

void TestPassword::wrongPasswordSelected()
{
    Gui gui(Rows{{"ｱ"}}, "right");
    DB_PASWARD p(gui.ctx);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    auto* box = child<PasswordBox>(&p, "Text1");
    typeText(box, "wrong");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(MsgBox::shown().last().text, DB_PASWARD::wrongPassword().text);
    // Kept, and selected: typing again replaces it.
    QCOMPARE(box->selectedText(), QStringLiteral("wrong"));
    typeText(box, "right");
    QCOMPARE(box->text(), QStringLiteral("right"));
}

void TestPassword::refusedWhileListOpen()
{
    Gui gui(Rows{{"ｱ"}});
    Form* list = gui.open("J_PRN");
    Form* w = gui.open("DB_PASWARD_SET");
    QCOMPARE(MsgBox::shown().size(), 1); // told at once that the hold is not had
    QCOMPARE(MsgBox::shown()[0].text, DB_PASWARD_SET::holdNotHad().text);
    typeText(child<PasswordBox>(w, "MaskEdBox1_1"), "new");
    click(w, "Command1");
    QCOMPARE(MsgBox::shown().last().text, QStringLiteral("パスワードが変更できませんでした。"));
    list->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    click(w, "Command1");
    QCOMPARE(MsgBox::shown().last().text, QStringLiteral("パスワードが変更できませんでした。"));
    QVERIFY(plainFile(gui.book.path));
    w->close();
    // While the hold lasts, no other window can open the address book.
    w = gui.open("DB_PASWARD_SET");
    MsgBox::shown().clear();
    QVERIFY(!Forms::open("J_TOURO"));
    QCOMPARE(MsgBox::shown().size(), 1);
    typeText(child<PasswordBox>(w, "MaskEdBox1_1"), "new");
    confirmNext("new");
    click(w, "Command1");
    QCOMPARE(MsgBox::shown().last().text, QStringLiteral("パスワードが変更されました。"));
    QVERIFY(!plainFile(gui.book.path));
    Help::quit();
}

void TestPassword::enterMovesAndChanges()
{
    Gui gui(Rows{{"ｱ"}});
    Form* w = gui.open("DB_PASWARD_SET");
    auto* oldBox = child<PasswordBox>(w, "MaskEdBox1_0");
    auto* newBox = child<PasswordBox>(w, "MaskEdBox1_1");
    QCOMPARE(QApplication::focusWidget(), oldBox);
    QCOMPARE(newBox->limit(), 14);
    QCOMPARE(newBox->toolTip(), QStringLiteral("新パスワード"));
    QTest::keyClick(oldBox, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), newBox);
    typeText(newBox, "abc");
    confirmNext("abc");
    QTest::keyClick(newBox, Qt::Key_Enter);
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(gui.app.DB_PAS, QStringLiteral("abc"));
    Help::quit();
    w->close();
    QCOMPARE(newBox->text(), QString()); // the boxes forget what was typed
}

void TestPassword::longPasswordRefusedWhole_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("pasted") << "paste";
    QTest::newRow("dropped") << "drop";
    QTest::newRow("an input method's commit") << "input method";
}

void TestPassword::longPasswordRefusedWhole()
{
    // The password box takes 14 characters. A longer password that arrives at once used to be cut
    // to its first 14 in silence, and the book was encrypted under a password its owner did not
    // hold: the prompt at the next start, which has no limit, refused all 20.
    QFETCH(QString, way);
    Gui gui(Rows{{"ｱ", "青木"}});
    Form* w = gui.open("DB_PASWARD_SET");
    auto* box = child<PasswordBox>(w, "MaskEdBox1_1");
    auto arrive = [&](const QString& text) {
        if (way == "paste") {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else if (way == "drop") {
            QMimeData mime;
            mime.setText(text);
            const QPoint at = box->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
            QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &move);
            QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &drop);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(box, &commit);
        }
    };
    const QString twenty = QStringLiteral("0123456789ひみつのあいことばだ");
    QCOMPARE(twenty.size(), 20);
    QVERIFY(QTest::qWaitForWindowActive(w));
    box->setFocus();
    arrive(twenty);
    QCOMPARE(box->text(), QString()); // nothing cut: nothing taken
    QTRY_VERIFY(box->note()->isVisible());
    QCOMPARE(box->note()->text(), DB_PASWARD_SET::tooLong());
    // Past the limit together with what is there already: what is there stays as it was.
    typeText(box, "ab");
    QVERIFY(!box->note()->isVisible());
    arrive(twenty.left(13));
    QCOMPARE(box->text(), QStringLiteral("ab"));
    QTRY_VERIFY(box->note()->isVisible());
    box->clear();
    // Within the limit it arrives whole, and the password set is the one the user holds.
    arrive(twenty.left(14));
    QCOMPARE(box->text(), twenty.left(14));
    confirmNext(twenty.left(14));
    click(w, "Command1");
    QCOMPARE(MsgBox::shown().last().text, DB_PASWARD_SET::changed().text);
    Help::quit();
    QCOMPARE(BookCopy::countWith(gui.book.path, twenty.left(14)), 1);
}

void TestPassword::confirmation_data()
{
    QTest::addColumn<QString>("again");
    QTest::addColumn<bool>("changed");
    QTest::newRow("the same again") << "新しい鍵" << true;
    QTest::newRow("one slip of the finger") << "新しい健" << false;
    QTest::newRow("cancelled") << "<cancel>" << false;
}

void TestPassword::confirmation()
{
    QFETCH(QString, again);
    QFETCH(bool, changed);
    Gui gui(Rows{{"ｱ", "青木"}}, "古い鍵");
    Form* w = gui.open("DB_PASWARD_SET");
    typeText(child<PasswordBox>(w, "MaskEdBox1_0"), "古い鍵");
    typeText(child<PasswordBox>(w, "MaskEdBox1_1"), "新しい鍵");
    bool asked = false;
    confirmNext(again, &asked);
    click(w, "Command1");
    QVERIFY(asked);
    const QString now = changed ? "新しい鍵" : "古い鍵";
    QCOMPARE(gui.app.DB_PAS, now);
    QCOMPARE(BookCopy::countWith(gui.book.path, now), 1);
    if (changed) {
        QCOMPARE(MsgBox::shown().last().text, DB_PASWARD_SET::changed().text);
        Help::quit();
    } else if (again == "<cancel>") {
        QVERIFY(MsgBox::shown().isEmpty());
    } else {
        QCOMPARE(MsgBox::shown().size(), 1);
        QCOMPARE(MsgBox::shown()[0].text, DB_PASWARD_KAKUNIN::mismatch().text);
        QCOMPARE(Help::topicShown(), 0);
    }
}

void TestPassword::failureAtEveryStep()
{
    // Each step of a change made to fail in turn, as a full disk or a refused rename would: the
    // message must say what is on disk. Either nothing changed (book and every backup under the
    // old password) or the change is complete (the new password alone opens each of them).
    QStringList seen;
    for (int k = 1;; ++k) {
        Gui gui(Rows{{"ｱ", "青木"}, {"ｲ", "伊藤"}}, "旧");
        seedBackups(gui, "旧");
        const QString older = gui.app.BACK_PATH + "/NDATA-20200101-000000.mdb";
        const QString plain = gui.app.BACK_PATH + "/NDATA-20190101-000000.mdb";
        int hits = 0;
        QString where;
        FaultPoint::set([&](const char* at) {
            if (++hits != k)
                return false;
            where = QString::fromLatin1(at);
            return true;
        });
        changeInWindow(gui, "旧", "新");
        FaultPoint::set({});
        if (where.isEmpty())
            break;
        const bool changed = MsgBox::shown().last().text == DB_PASWARD_SET::changed().text;
        if (!changed)
            QCOMPARE(MsgBox::shown().last().text, DB_PASWARD_SET::changeFailed().text);
        seen << where + (changed ? " → changed" : " → unchanged");
        const QString now = changed ? "新" : "旧", other = changed ? "旧" : "新";
        QCOMPARE(gui.app.DB_PAS, now);
        QCOMPARE(BookCopy::countWith(gui.book.path, now), 4);
        QCOMPARE(BookCopy::countWith(gui.book.path, other), -1);
        backupsUnder(gui.app.BACK_PATH, now, other, changed ? QStringList() : QStringList{older, plain});
        // Unchanged means untouched: the old ones stay where they were, as they were.
        QCOMPARE(QFileInfo::exists(older), !changed);
        QCOMPARE(plainFile(plain), !changed);
        if (!QTest::currentTestFailed())
            noTemporaryFiles(gui);
        if (QTest::currentTestFailed())
            qFatal("failed at %s", qPrintable(seen.last()));
    }
    qInfo("%s", qPrintable(seen.join(", ")));
    // Every kind of step was reached, and failed as it should.
    for (const char* step : {"stage book → unchanged", "stage backup → unchanged", "save flag → unchanged",
                             "commit book → unchanged", "commit backup → changed", "set aside → changed"})
        QVERIFY2(seen.contains(QString::fromUtf8(step)), step);
}

void TestPassword::fullBackupDisk()
{
    // "Back Up" on a real small file system, nearly full: the backups cannot be written under the
    // new password, so the book must not take it either.
    Rows rows;
    for (int i = 0; i < 300; ++i)
        rows << QStringList{QStringLiteral("ﾖﾐ%1").arg(i), QString(60, QChar(0x4E00 + i))};
    Gui gui(rows, "旧");
    QVERIFY(QDir().mkdir(gui.app.BACK_PATH));
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=2m,mode=0700", "tmpfs", gui.app.BACK_PATH});
    if (!mount.waitForFinished() || mount.exitCode() != 0)
        NU_SKIP("no small file system can be mounted here (it needs root)");
    struct Unmount {
        QString at;
        ~Unmount() { QProcess::execute("umount", {at}); }
    } unmount{gui.app.BACK_PATH};
    {
        auto db = Database::open(gui.book.path, "旧", Database::Shared);
        QCOMPARE(Backup::snapshot(db->handle(), gui.book.path, "旧", gui.app.BACK_PATH).kind, Backup::Outcome::Made);
    }
    Database::dropIdle();
    const qint64 copy = QFileInfo(Backup::generations(gui.app.BACK_PATH).value(0)).size();
    struct statvfs fs;
    QCOMPARE(::statvfs(QFile::encodeName(gui.app.BACK_PATH).constData(), &fs), 0);
    QFile filler(gui.app.BACK_PATH + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly));
    QVERIFY(filler.write(QByteArray(qint64(fs.f_bavail) * fs.f_frsize - copy / 2, 'x')) > 0);
    filler.close();
    changeInWindow(gui, "旧", "新");
    QCOMPARE(MsgBox::shown().last().text, DB_PASWARD_SET::changeFailed().text);
    QCOMPARE(gui.app.DB_PAS, QStringLiteral("旧"));
    QCOMPARE(BookCopy::countWith(gui.book.path, "旧"), 300);
    backupsUnder(gui.app.BACK_PATH, "旧", "新");
    QFile::remove(filler.fileName());
    noTemporaryFiles(gui);
}

void TestPassword::startFinishesChange()
{
    // What a kill during a change (or a change made before it finished its backups) can leave:
    // the book under the new password; a backup under the old with its copy under the new made
    // ready beside it; one under the old without; one without any password; and a copy made ready
    // by a change the book never took.
    Gui gui(Rows{{"ｱ", "青木"}}, "旧");
    seedBackups(gui, "旧");
    QStringList gens = Backup::generations(gui.app.BACK_PATH);
    QCOMPARE(gens.size(), 4);
    QString err;
    const QString ready = BookCopy::rewritten(gens[0], "旧", "新", "rekey", &err);
    QVERIFY2(!ready.isEmpty(), qPrintable(err));
    const QString neverTaken = BookCopy::rewritten(gens[1], "旧", "別", "rekey", &err);
    QVERIFY(!neverTaken.isEmpty());
    {
        auto db = Database::open(gui.book.path, "旧", Database::Exclusive);
        QVERIFY(db && db->changePassword("旧", "新", &err));
    }
    const QString unopened = gens[1];
    const StartRun r = start(gui, {"新"});
    QVERIFY(r.menu);
    // Only the copy under a password of long ago is left unreadable here; it is set aside, kept.
    gens = Backup::generations(gui.app.BACK_PATH);
    QCOMPARE(gens.size(), 2);
    backupsUnder(gui.app.BACK_PATH, "新", "旧");
    QVERIFY(!QFileInfo::exists(unopened));
    QStringList aside = QDir(gui.app.BACK_PATH).entryList({"NDATA-oldpassword-*"});
    QCOMPARE(aside.size(), 2);
    QVERIFY(BookCopy::countWith(gui.app.BACK_PATH + "/" + aside.filter("20200101").value(0), "他") >= 0);
    QVERIFY(!Backup::restorable(gui.app.BACK_PATH, "新").contains("oldpassword"));
    noTemporaryFiles(gui);
}

void TestPassword::damagedFirstPage_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::newRow("in the salt") << qint64(5);
    QTest::newRow("early in page 1") << qint64(200);
    QTest::newRow("late in page 1") << qint64(1000);
    QTest::newRow("a middle page") << qint64(3000);
}

void TestPassword::damagedFirstPage()
{
    // A damaged encrypted book under the right password used to be a wrong password when the
    // damage was on page 1, and no backup was offered.
    QFETCH(qint64, offset);
    Rows rows;
    for (int i = 0; i < 40; ++i)
        rows << QStringList{QStringLiteral("ﾖﾐ%1").arg(i), QString(40, QChar(0x4E00 + i))};
    Gui gui(rows, "鍵");
    QVERIFY(QDir().mkdir(gui.app.BACK_PATH));
    {
        auto db = Database::open(gui.book.path, "鍵", Database::Shared);
        QCOMPARE(Backup::snapshot(db->handle(), gui.book.path, "鍵", gui.app.BACK_PATH).kind, Backup::Outcome::Made);
    }
    Database::dropIdle();
    QFile f(gui.book.path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(offset));
    char c = 0;
    QVERIFY(f.getChar(&c) && f.seek(offset) && f.putChar(char(c ^ 0x5a)));
    f.close();
    gui.app.DB_NAME = gui.book.path;
    // Page 1 is read at every open; a middle page only by the check of the backup taken later.
    if (offset < 1024)
        QCOMPARE(NURABEMA::tryPassword(gui.app, "鍵"), Database::Damaged);
    QCOMPARE(NURABEMA::tryPassword(gui.app, "違う鍵"), Database::Password);
    // At the start the right password is taken, the backup offered, and the book restored.
    gui.app = AppState();
    gui.app.APP_PATH = gui.book.dir.path();
    MsgBox::shown().clear();
    const StartRun r = start(gui, {"鍵"});
    QVERIFY(r.menu);
    QVERIFY(std::any_of(MsgBox::shown().begin(), MsgBox::shown().end(),
                        [](const Message& m) { return m.buttons == Message::YesNo; }));
    QVERIFY(BookCopy::intact(gui.book.path, "鍵"));
    QVERIFY(!QDir(gui.app.BACK_PATH).entryList({"NDATA-damaged-*"}).isEmpty());
}

QTEST_MAIN(TestPassword)
#include "tst_password.moc"
