#include "GuiFixture.h"

#include "platform/PasswordBox.h"
#include "platform/Twips.h"
#include "startup/BookMessages.h"
#include "startup/NURABEMA.h"
#include "store/Backup.h"
#include "store/BookCopy.h"
#include "store/Database.h"
#include "windows/DB_PASWARD.h"
#include "windows/DB_PASWARD_SET.h"
#include "windows/GuiHost.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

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
    void wrongPasswordSelected();
    void refusedWhileListOpen();
    void enterMovesAndChanges();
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
    QTest::newRow("flag left, file plain") << ""
                                           << "flag" << QStringList{""} << true << true << 0 << "";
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
    click(w, "Command1");
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].text, QStringLiteral("パスワードが変更されました。"));
    QCOMPARE(MsgBox::shown()[0].icon, Message::Information);
    QCOMPARE(Help::topicShown(), 18);
    Help::quit();
    QCOMPARE(gui.app.DB_PAS, to);
    QCOMPARE(flag(gui.settings, "NURABEDB_SU"), QStringLiteral("1"));
    QCOMPARE(plainFile(gui.book.path), to.isEmpty());
    // A rewrite keeps the book's mode, never wider than its owner's.
    QCOMPARE(modeOf(gui.book.path), 0600u);
    // Every backup of this password now opens with the new one only; the older one is untouched.
    const QStringList gens = Backup::generations(gui.app.BACK_PATH);
    QCOMPARE(gens.size(), 3);
    const QStringList rekeyed = QStringList(gens.mid(0, 2)) << Backup::latestOf(gui.app.BACK_PATH);
    for (const QString& g : rekeyed) {
        QVERIFY2(BookCopy::intact(g, to), qPrintable(g));
        QCOMPARE(plainFile(g), to.isEmpty());
        if (from != to)
            QCOMPARE(BookCopy::countWith(g, from), -1);
        QCOMPARE(modeOf(g), 0600u);
    }
    QVERIFY(BookCopy::intact(older, QStringLiteral("他")));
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
    Gui gui(Rows{{"ｱ"}});
    Form* w = gui.open("DB_PASWARD_SET");
    auto* box = child<PasswordBox>(w, "MaskEdBox1_1");
    typeText(box, "abcdefghijklmn");
    QVERIFY(!QToolTip::isVisible());
    QTest::keyClick(box, Qt::Key_O);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), DB_PASWARD_SET::tooLong());
    QCOMPARE(box->text(), QStringLiteral("abcdefghijklmn"));
    // Typed over a selection, the same length is no overflow.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    box->setSelection(13, 1);
    QTest::keyClick(box, Qt::Key_Z);
    QCOMPARE(box->text(), QStringLiteral("abcdefghijklmz"));
    QVERIFY(!QToolTip::isVisible());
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
    QCOMPARE(p.typed(), QStringLiteral("right"));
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
    QCOMPARE(newBox->maxLength(), 14);
    QCOMPARE(newBox->toolTip(), QStringLiteral("新パスワード"));
    QTest::keyClick(oldBox, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), newBox);
    typeText(newBox, "abc");
    QTest::keyClick(newBox, Qt::Key_Enter);
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(gui.app.DB_PAS, QStringLiteral("abc"));
    Help::quit();
    w->close();
    QCOMPARE(newBox->text(), QString()); // the boxes forget what was typed
}

QTEST_MAIN(TestPassword)
#include "tst_password.moc"
