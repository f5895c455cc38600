#include "GuiFixture.h"
#include "PostalFixture.h"
#include "store/Addressee.h"
#include "store/Database.h"

#include "platform/Bound.h"
#include "platform/Twips.h"
#include "windows/J_TOURO.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

namespace {

QString idShown(Form* w)
{
    return child<QLabel>(w, "Label2_0")->text();
}
QLineEdit* box(Form* w, int i)
{
    return child<QLineEdit>(w, QStringLiteral("Text1_%1").arg(i));
}
BoundCombo* combo(Form* w, const char* name)
{
    return child<BoundCombo>(w, name);
}
void click(Form* w, const char* name)
{
    QTest::mouseClick(child<QAbstractButton>(w, name), Qt::LeftButton);
}
void clickInto(QWidget* box)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_End);
}

QList<QStringList> threeRecords()
{
    return {
        {"ｱｵｷ", "青木"}, {"ｲﾄｳ", "伊藤", "", "", "", "", "", "", "", "", "", "", "", "友人", "東京"}, {"ｳｴﾉ", "上野"}};
}

// The window active again once a pop-up has closed: a slow machine (a sanitizer's build) may not
// have given it back yet, and a box's help waits for the user typing in the window.
bool backInFront(QWidget* w)
{
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

// Answers the next pop-up list with these keys once it shows; the list it showed, in *shown, and
// where on the screen, in *where.
void answerPopup(QList<int> keys, QStringList* shown, QRect* where = nullptr)
{
    auto* t = new QTimer;
    QObject::connect(t, &QTimer::timeout, t, [t, keys, shown, where] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        t->stop();
        t->deleteLater();
        for (QAction* a : menu->actions())
            *shown << a->text();
        if (where)
            *where = menu->geometry();
        for (int k : keys)
            QTest::keyClick(menu, Qt::Key(k));
    });
    t->start(10);
}

} // namespace

class TestEntry : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Gui::setUpOnce(); }
    void layoutAndTabOrder();
    void paging_data();
    void paging();
    void typingStoredByFocusMove();
    void cancelDropsTyping();
    void addStoresTypingAndShowsBlank();
    void addOnEmptyTable();
    void deleteLastAndOnly();
    void deleteAnsweredNo();
    void noRecordOnDisplay();
    void closeStoresTyping_data();
    void closeStoresTyping();
    void closeWhenStoreFails_data();
    void closeWhenStoreFails();
    void storeFailureNamesItsCause();
    void keyListsFollowButtons();
    void helpTopic17();
    void longValueKeptWhole();
    void idReadableOnDarkTheme();
    void postalCodeFillsAddress();
    void addressOffersPostalCode();
    void detailsFromTheEntryWindow();
    void wholeValueOnHover();
    void readingFromTheNameTyped_data();
    void readingFromTheNameTyped();
};

void TestEntry::layoutAndTabOrder()
{
    Gui gui(threeRecords());
    Form* w = gui.open("J_TOURO");
    QCOMPARE(w->windowTitle(), QStringLiteral("住所登録"));
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w->inner()->size(), Twips::size(5892, 4944));
    QCOMPARE(w->pos(), Twips::point(1000, 500));
    QCOMPARE(box(w, 3)->geometry(), Twips::rect(1440, 1080, 4332, 264));
    QCOMPARE(child<QLabel>(w, "Label1_13")->text(), QStringLiteral("予備３"));
    QCOMPARE(child<QAbstractButton>(w, "Command10")->geometry(), Twips::rect(4440, 4200, 612, 612));
    QCOMPARE(QApplication::focusWidget(), box(w, 0));
    QStringList seen;
    for (int i = 0; i < 25; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
    }
    QStringList expected;
    for (int i = 1; i < 13; ++i)
        expected << QStringLiteral("Text1_%1").arg(i);
    expected << "DBCombo4"
             << "DBCombo2"
             << "Command2";
    for (int i = 3; i <= 11; ++i)
        expected << QStringLiteral("Command%1").arg(i);
    expected << "Text1_0";
    QCOMPARE(seen, expected);
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestEntry::paging_data()
{
    QTest::addColumn<qint64>("selId");
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("前 at the first") << qint64(0) << "Command4" << QStringList{"1"};
    QTest::newRow("次 to the end and past it")
        << qint64(0) << "Command5,Command5,Command5" << QStringList{"2", "3", "3"};
    QTest::newRow("最後 then 先頭") << qint64(0) << "Command6,Command3,Command4" << QStringList{"3", "1", "1"};
    QTest::newRow("one record handed over")
        << qint64(2) << "Command4,Command5,Command3,Command6" << QStringList{"2", "2", "2", "2"};
}

void TestEntry::paging()
{
    QFETCH(qint64, selId);
    QFETCH(QString, clicks);
    QFETCH(QStringList, shown);
    Gui gui(threeRecords());
    gui.app.SEL_ID = selId;
    Form* w = gui.open("J_TOURO");
    QCOMPARE(idShown(w), selId ? QString::number(selId) : QStringLiteral("1"));
    QStringList seen;
    for (const QString& c : clicks.split(',')) {
        click(w, c.toLatin1().constData());
        seen << idShown(w);
    }
    QCOMPARE(seen, shown);
    QCOMPARE(box(w, 0)->text(), gui.book.row(seen.last().toLongLong())[1]);
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestEntry::typingStoredByFocusMove()
{
    Gui gui(threeRecords());
    Form* w = gui.open("J_TOURO");
    clickInto(box(w, 3));
    typeText(box(w, 3), "東京都港区");
    clickInto(combo(w, "DBCombo4")->lineEdit());
    typeText(combo(w, "DBCombo4")->lineEdit(), "家族");
    QCOMPARE(gui.book.row(1)[4], QString()); // nothing stored while typing
    clickInto(box(w, 5));
    QCOMPARE(gui.book.row(1)[4], QStringLiteral("東京都港区"));
    QCOMPARE(gui.book.row(1)[14], QStringLiteral("家族"));
    QCOMPARE(idShown(w), QStringLiteral("1"));
    // A move stores too.
    typeText(box(w, 5), "03-0000-0000");
    click(w, "Command5");
    QCOMPARE(gui.book.row(1)[6], QStringLiteral("03-0000-0000"));
    QCOMPARE(idShown(w), QStringLiteral("2"));
    // Picking a key from the list counts as typing it.
    combo(w, "DBCombo2")->setCurrentIndex(combo(w, "DBCombo2")->findText(QString()));
    click(w, "Command7");
    QCOMPARE(gui.book.row(2)[15], QString());
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestEntry::cancelDropsTyping()
{
    Gui gui(threeRecords());
    Form* w = gui.open("J_TOURO");
    clickInto(box(w, 1));
    typeText(box(w, 1), "次郎");
    click(w, "Command8");
    QCOMPARE(box(w, 1)->text(), QStringLiteral("青木"));
    clickInto(box(w, 2));
    QCOMPARE(gui.book.row(1)[2], QStringLiteral("青木"));
}

void TestEntry::addStoresTypingAndShowsBlank()
{
    Gui gui(threeRecords());
    Form* w = gui.open("J_TOURO");
    clickInto(box(w, 1));
    typeText(box(w, 1), "一郎");
    click(w, "Command9");
    QCOMPARE(gui.book.row(1)[2], QStringLiteral("青木一郎"));
    QCOMPARE(gui.book.rows().size(), 4);
    QCOMPARE(idShown(w), QStringLiteral("4"));
    QCOMPARE(box(w, 1)->text(), QString());
    QCOMPARE(QApplication::focusWidget(), box(w, 0));
    QVERIFY(combo(w, "DBCombo4")->items().contains(QString()));
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestEntry::addOnEmptyTable()
{
    Gui gui;
    Form* w = gui.open("J_TOURO");
    QCOMPARE(gui.book.rows().size(), 1); // the first showing ran 追加
    QCOMPARE(idShown(w), QStringLiteral("1"));
    QCOMPARE(QApplication::focusWidget(), box(w, 0));
    typeText(box(w, 0), "ｱ");
    clickInto(box(w, 1));
    QCOMPARE(gui.book.row(1)[1], QStringLiteral("ｱ"));
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestEntry::deleteLastAndOnly()
{
    Gui gui(Rows{{"ｱ", "", "", "", "", "", "", "", "", "", "", "", "", "消える鍵"}, {"ｲ"}});
    Form* menu = gui.open("JYUUSYO");
    Form* w = gui.open("J_TOURO");
    click(w, "Command6");
    click(w, "Command10");
    QCOMPARE(MsgBox::shown().size(), 1);
    const Message q = MsgBox::shown().first();
    QCOMPARE(q.text, QStringLiteral("データを削除しますか？"));
    QCOMPARE(q.title, QStringLiteral("選択表示"));
    QCOMPARE(q.icon, Message::Question);
    QCOMPARE(q.buttons, Message::YesNo);
    QCOMPARE(idShown(w), QStringLiteral("1"));
    QCOMPARE(gui.book.rows().size(), 1);

    click(w, "Command10");               // the only record
    QCOMPARE(MsgBox::shown().size(), 2); // the question, and no message after it
    QVERIFY(gui.book.rows().isEmpty());
    QCOMPARE(idShown(w), QString());
    QVERIFY(combo(w, "DBCombo4")->items().contains(QStringLiteral("消える鍵")));

    // Back from the main menu, the window's activation adds a record.
    menu->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(menu));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QCOMPARE(gui.book.rows().size(), 1);
    QCOMPARE(idShown(w), QStringLiteral("3"));
}

void TestEntry::deleteAnsweredNo()
{
    Gui gui(threeRecords());
    Form* w = gui.open("J_TOURO");
    gui.answers.enqueue(Message::AnsNo);
    click(w, "Command10");
    QCOMPARE(gui.book.rows().size(), 3);
    QCOMPARE(idShown(w), QStringLiteral("1"));
}

void TestEntry::noRecordOnDisplay()
{
    Gui gui(Rows{{"ｱ"}});
    Form* w = gui.open("J_TOURO");
    click(w, "Command10");
    QCOMPARE(idShown(w), QString());
    MsgBox::shown().clear();
    clickInto(box(w, 1));
    typeText(box(w, 1), "行き場のない入力");
    clickInto(box(w, 2));
    click(w, "Command7");
    QCOMPARE(MsgBox::shown().size(), 3); // entering each box, and 保存
    for (const Message& m : MsgBox::shown()) {
        QCOMPARE(m.text, J_TOURO::storeFailed().text);
        QCOMPARE(m.icon, Message::Warning);
        QCOMPARE(m.title, QStringLiteral("ぬ：住所録"));
    }
    QVERIFY(gui.book.rows().isEmpty());
    click(w, "Command8"); // 取消 with nothing on display does nothing
    QCOMPARE(MsgBox::shown().size(), 3);
    // 追加 gives the typing a record to go into rather than losing it.
    click(w, "Command9");
    QCOMPARE(gui.book.rows().size(), 1);
    QCOMPARE(gui.book.rows()[0][2], QStringLiteral("行き場のない入力"));
}

void TestEntry::closeStoresTyping_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("終了") << "button";
    QTest::newRow("close box") << "close";
    QTest::newRow("main window closes") << "main";
}

void TestEntry::closeStoresTyping()
{
    QFETCH(QString, how);
    Gui gui(threeRecords());
    Form* menu = gui.open("JYUUSYO");
    Form* w = gui.open("J_TOURO");
    click(w, "Command5");
    clickInto(box(w, 4));
    typeText(box(w, 4), "ito@example.jp");
    if (how == "button")
        click(w, "Command11");
    else if (how == "close")
        w->close();
    else
        menu->close();
    QVERIFY(!Form::find("J_TOURO"));
    QCOMPARE(gui.book.row(2)[5], QStringLiteral("ito@example.jp"));
}

void TestEntry::closeWhenStoreFails_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closeAnyway");
    QTest::newRow("終了, stay") << "button" << false;
    QTest::newRow("終了, close anyway") << "button" << true;
    QTest::newRow("main window, stay") << "main" << false;
    QTest::newRow("main window, close anyway") << "main" << true;
    QTest::newRow("list window, stay") << "list" << false;
}

void TestEntry::closeWhenStoreFails()
{
    QFETCH(QString, how);
    QFETCH(bool, closeAnyway);
    Gui gui(threeRecords());
    Form* menu = gui.open("JYUUSYO");
    Form* list = how == "list" ? gui.open("J_PRN") : nullptr;
    Form* w = gui.open("J_TOURO");
    click(w, "Command5");
    clickInto(box(w, 4));
    typeText(box(w, 4), "ito@example.jp");
    // Another program deletes the record meanwhile: the typing has nowhere to go.
    sqlite3* db = gui.book.connect();
    QCOMPARE(sqlite3_exec(db, "DELETE FROM 個人住所録 WHERE 個人住所録ID = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    MsgBox::shown().clear();
    gui.answers << Message::AnsOk << (closeAnyway ? Message::AnsYes : Message::AnsNo);
    if (how == "button")
        click(w, "Command11");
    else if (how == "main")
        menu->close();
    else
        list->close();
    QCOMPARE(MsgBox::shown().size(), 2);
    QCOMPARE(MsgBox::shown()[0].text, J_TOURO::storeFailed().text);
    QCOMPARE(MsgBox::shown()[1].text, J_TOURO::closeUnstored().text);
    QVERIFY(MsgBox::shown()[1].defaultNo); // staying is what Enter does
    QCOMPARE(bool(Form::find("J_TOURO")), !closeAnyway);
    // The windows that would have closed it stay with it, and the program does not end.
    QCOMPARE(bool(Form::find("JYUUSYO")), how != "main" || !closeAnyway);
    if (list)
        QCOMPARE(bool(Form::find("J_PRN")), !closeAnyway);
    if (!closeAnyway)
        QCOMPARE(box(w, 4)->text(), QStringLiteral("ito@example.jp"));
}

void TestEntry::storeFailureNamesItsCause()
{
    Gui gui(threeRecords());
    Form* w = gui.open("J_TOURO");
    clickInto(box(w, 4));
    typeText(box(w, 4), "aoki@example.jp");
    // Another program writes and does not let go: the store waits its time, then says why.
    sqlite3* other = gui.book.connect();
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    click(w, "Command7");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].text,
             J_TOURO::storeFailed().text + QStringLiteral("\r\n（住所録が他のプログラムで使用中です。）"));
    QCOMPARE(box(w, 4)->text(), QStringLiteral("aoki@example.jp")); // kept, for another try
    click(w, "Command7");
    QCOMPARE(gui.book.row(1)[5], QStringLiteral("aoki@example.jp"));
    // The same field changed meanwhile by another program (a sync, say): said as that, not with
    // the message for an entry that went wrong.
    click(w, "Command3"); // the first record
    clickInto(box(w, 4));
    box(w, 4)->selectAll();
    typeText(box(w, 4), "aoki@home.example.jp");
    sqlite3* sync = gui.book.connect();
    const QByteArray sql =
        QStringLiteral("UPDATE 個人住所録 SET \"%1\" = 'aoki@phone.example.jp' WHERE 個人住所録ID = 1")
            .arg(Table::fields()[5])
            .toUtf8();
    QCOMPARE(sqlite3_exec(sync, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(sync);
    MsgBox::shown().clear();
    click(w, "Command7");
    QCOMPARE(MsgBox::shown().size(), 1);
    QVERIFY2(MsgBox::shown()[0].text.startsWith(QStringLiteral("この住所は、ほかのウィンドウかプログラム")),
             qPrintable(MsgBox::shown()[0].text));
    QCOMPARE(gui.book.row(1)[5], QStringLiteral("aoki@phone.example.jp"));
}

void TestEntry::keyListsFollowButtons()
{
    Gui gui(threeRecords());
    Form* w = gui.open("J_TOURO");
    clickInto(combo(w, "DBCombo4")->lineEdit());
    typeText(combo(w, "DBCombo4")->lineEdit(), "新しい鍵");
    clickInto(box(w, 0));
    QCOMPARE(gui.book.row(1)[14], QStringLiteral("新しい鍵"));
    QVERIFY(!combo(w, "DBCombo4")->items().contains(QStringLiteral("新しい鍵")));
    click(w, "Command5");
    QVERIFY(combo(w, "DBCombo4")->items().contains(QStringLiteral("新しい鍵")));
    QCOMPARE(combo(w, "DBCombo4")->currentText(), QStringLiteral("友人")); // record 2's own key
}

void TestEntry::helpTopic17()
{
    Gui gui(threeRecords());
    Form* w = gui.open("J_TOURO");
    QTest::keyClick(box(w, 2), Qt::Key_F1);
    QCOMPARE(Help::topicShown(), 17);
    Help::quit();
    click(w, "Command2");
    QCOMPARE(Help::topicShown(), 17);
    Help::quit();
}

void TestEntry::longValueKeptWhole()
{
    const QString longAddress(40000, QChar(0x4F4F));
    Gui gui(Rows{{"ｱ", "青木", "", longAddress}});
    Form* w = gui.open("J_TOURO");
    QCOMPARE(box(w, 3)->text(), longAddress);
    clickInto(box(w, 3));
    typeText(box(w, 3), "様方");
    clickInto(box(w, 4));
    QCOMPARE(gui.book.row(1)[4], longAddress + "様方");
    w->close();

    // A value no box could show (a pasted document) is shown cut, and an edit keeps it whole.
    const QString huge = QString(1000000, QChar(0x4E00)) + "末尾";
    sqlite3* db = gui.book.connect();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE 個人住所録 SET 予備１ = ?", -1, &st, nullptr);
    sqlite3_bind_text16(st, 1, huge.utf16(), int(huge.size() * 2), SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
    w = gui.open("J_TOURO");
    QVERIFY(box(w, 10)->text().size() < 100000);
    QVERIFY(huge.startsWith(box(w, 10)->text()));
    QTest::mouseClick(box(w, 10), Qt::LeftButton);
    QTest::keyClick(box(w, 10), Qt::Key_Home);
    typeText(box(w, 10), "冒頭");
    clickInto(box(w, 4));
    QCOMPARE(gui.book.row(1)[11], "冒頭" + huge);
}

void TestEntry::idReadableOnDarkTheme()
{
    // A dark theme: light text on dark windows. The ID box stays white, its digits dark.
    const QPalette before = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, Qt::white);
    QApplication::setPalette(dark);
    Gui gui(threeRecords());
    Form* w = gui.open("J_TOURO");
    auto* id = child<QLabel>(w, "Label2_0");
    QCOMPARE(id->text(), QStringLiteral("1"));
    const QImage shot = id->grab().toImage();
    QApplication::setPalette(before);
    int darkest = 255, white = 0;
    for (int y = 2; y < shot.height() - 2; ++y)
        for (int x = 2; x < shot.width() - 2; ++x) {
            const int grey = qGray(shot.pixel(x, y));
            darkest = std::min(darkest, grey);
            white += grey > 240;
        }
    QVERIFY2(darkest < 100, qPrintable(QStringLiteral("darkest %1").arg(darkest)));
    QVERIFY(white > shot.width() * shot.height() / 2);
}

void TestEntry::postalCodeFillsAddress()
{
    Gui gui(threeRecords());
    QVERIFY(!installPostalData(gui.app.APP_PATH).isEmpty());
    Form* w = gui.open("J_TOURO");
    // A code of one town: leaving the box puts the town into 住所, the cursor at its end.
    clickInto(box(w, 2));
    typeText(box(w, 2), "1000001");
    QTest::keyClick(box(w, 2), Qt::Key_Tab);
    QTRY_COMPARE(box(w, 3)->text(), QStringLiteral("東京都千代田区千代田"));
    QCOMPARE(QApplication::focusWidget(), box(w, 3));
    QCOMPARE(box(w, 3)->cursorPosition(), box(w, 3)->text().size());
    QVERIFY(!box(w, 3)->hasSelectedText());
    QCOMPARE(gui.book.row(1)[3], QStringLiteral("1000001")); // entering 住所 stored the code, as ever
    typeText(box(w, 3), "1-1");
    click(w, "Command7");
    QCOMPARE(gui.book.row(1)[4], QStringLiteral("東京都千代田区千代田1-1"));

    // 取消 takes the filled address back like anything typed.
    click(w, "Command5");
    clickInto(box(w, 2));
    typeText(box(w, 2), "１００－０００１");
    QTest::keyClick(box(w, 2), Qt::Key_Tab);
    QTRY_COMPARE(box(w, 3)->text(), QStringLiteral("東京都千代田区千代田"));
    click(w, "Command8");
    QCOMPARE(box(w, 3)->text(), QString());
    QCOMPARE(gui.book.row(2)[4], QString());

    // A code of two wards: a list, Enter taking the first, Down and Enter the second.
    for (const auto& [keys, address] :
         {std::pair{QList<int>{Qt::Key_Return}, QStringLiteral("北海道札幌市厚別区")},
          std::pair{QList<int>{Qt::Key_Down, Qt::Key_Return}, QStringLiteral("北海道札幌市清田区")}}) {
        click(w, "Command8");
        QVERIFY(backInFront(w));
        box(w, 3)->clear();
        clickInto(box(w, 2));
        box(w, 2)->clear();
        typeText(box(w, 2), "004-0000");
        QStringList shown;
        answerPopup(keys, &shown);
        QTest::keyClick(box(w, 2), Qt::Key_Tab);
        QTRY_COMPARE(box(w, 3)->text(), address);
        QCOMPARE(shown, (QStringList{"北海道札幌市厚別区", "北海道札幌市清田区"}));
    }
    click(w, "Command8");

    // Esc leaves 住所 empty; bad input says why and fills nothing.
    for (const char* typed : {"10000", "100-00011", "1000009", "1OO0001"}) {
        click(w, "Command8");
        // Back in front after the lists above: help is given only while the window is the one typed in.
        QVERIFY(backInFront(w));
        clickInto(box(w, 2));
        box(w, 2)->clear();
        typeText(box(w, 2), QString::fromUtf8(typed));
        QTest::keyClick(box(w, 2), Qt::Key_Tab);
        QTRY_VERIFY(!box(w, 2)->toolTip().isEmpty());
        QVERIFY(box(w, 2)->toolTip().contains(qstrcmp(typed, "1000009") == 0 ? "ありません" : "７桁"));
        QCOMPARE(box(w, 3)->text(), QString());
    }

    // Leaving for a button fills nothing: the button does what it says with what was typed.
    click(w, "Command8");
    clickInto(box(w, 2));
    box(w, 2)->clear();
    typeText(box(w, 2), "1000001");
    click(w, "Command7");
    QTest::qWait(50);
    QCOMPARE(box(w, 3)->text(), QString());
    QCOMPARE(gui.book.row(2)[3], QStringLiteral("1000001"));
    QCOMPARE(gui.book.row(2)[4], QString());

    // What is not a postal code is named whatever 住所 holds, and kept as typed (the box holds
    // text); a code in full-width digits is one.
    for (const auto& [typed, named] : {std::pair{"佐藤 健一", true}, std::pair{"１００－０００１", false}}) {
        click(w, "Command8");
        QVERIFY(backInFront(w));
        clickInto(box(w, 3));
        box(w, 3)->clear();
        typeText(box(w, 3), "東京都千代田区千代田1-1");
        clickInto(box(w, 2));
        box(w, 2)->clear();
        typeText(box(w, 2), QString::fromUtf8(typed));
        QTest::keyClick(box(w, 2), Qt::Key_Tab);
        if (named)
            QTRY_VERIFY(box(w, 2)->toolTip().contains("７桁"));
        else
            QTest::qWait(100);
        QCOMPARE(box(w, 2)->toolTip().contains("７桁"), named);
        QCOMPARE(box(w, 2)->text(), QString::fromUtf8(typed));
        QCOMPARE(box(w, 3)->text(), QStringLiteral("東京都千代田区千代田1-1"));
    }
}

void TestEntry::addressOffersPostalCode()
{
    Gui gui(threeRecords());
    QVERIFY(!installPostalData(gui.app.APP_PATH).isEmpty());
    Form* w = gui.open("J_TOURO");
    clickInto(box(w, 3));
    typeText(box(w, 3), "東京都世田谷区桜新町二丁目25番3号 コーポ桜新町201");
    QStringList shown;
    QRect where;
    answerPopup({Qt::Key_Return}, &shown, &where);
    QTest::keyClick(box(w, 3), Qt::Key_Tab);
    QTRY_COMPARE(box(w, 2)->text(), QStringLiteral("154-0015"));
    QCOMPARE(shown, QStringList{"郵便番号に 154-0015 を入れる"});
    // Below the address just typed, not over it (it showed under 郵便番号, above the address).
    QVERIFY2(where.top() >= box(w, 3)->mapToGlobal(QPoint(0, box(w, 3)->height())).y(),
             qPrintable(QStringLiteral("%1 / %2").arg(where.top()).arg(box(w, 3)->mapToGlobal(QPoint()).y())));
    click(w, "Command7");
    QCOMPARE(gui.book.row(1)[3], QStringLiteral("154-0015"));
    // Declined with Esc: nothing forced.
    click(w, "Command5");
    QVERIFY(backInFront(w));
    clickInto(box(w, 3));
    typeText(box(w, 3), "東京都千代田区千代田1-1");
    shown.clear();
    answerPopup({Qt::Key_Escape}, &shown);
    QTest::keyClick(box(w, 3), Qt::Key_Tab);
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(box(w, 2)->text(), QString());
}

void TestEntry::detailsFromTheEntryWindow()
{
    // Ctrl+D on the record shown opens its 宛名の詳細; OK keeps them in the book for that record,
    // キャンセル changes nothing.
    Gui gui(threeRecords());
    Form* w = gui.open("J_TOURO");
    click(w, "Command5"); // the next record, 伊藤
    const auto answer = [&](bool ok) {
        // Back in front after the dialog before, typing in 氏名 (a box takes Ctrl+D for itself).
        QVERIFY(backInFront(w));
        clickInto(box(w, 1));
        QTimer::singleShot(0, [ok] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(d && d->objectName() == "AddresseeDialog");
            QCOMPARE(d->findChild<QLabel*>("Name")->text(), QStringLiteral("伊藤"));
            typeText(d->findChild<QLineEdit*>("Company"), ok ? "ぬ商事" : "よその会社");
            ok ? d->accept() : d->reject();
        });
        QTest::keyClick(box(w, 1), Qt::Key_D, Qt::ControlModifier);
    };
    answer(false);
    QVERIFY(Addressee::load(*Database::open(gui.book.path, QString(), Database::Shared)).isEmpty());
    answer(true);
    const auto kept = Addressee::load(*Database::open(gui.book.path, QString(), Database::Shared));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.value(2).company, QStringLiteral("ぬ商事"));
}

void TestEntry::wholeValueOnHover()
{
    // A value wider than its box shows whole on hover; one that fits shows no tip.
    const QString email = "a.very.long.name.at.a.company@example-corporation.co.jp";
    Gui gui(QList<QStringList>{{"ｱｵｷ", "青木", "", "", email}});
    Form* w = gui.open("J_TOURO");
    const auto tipOf = [](QWidget* box) {
        QHelpEvent hover(QEvent::ToolTip, QPoint(4, 4), box->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(box, &hover);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipOf(box(w, 1)), QString());
    QCOMPARE(tipOf(box(w, 4)), email);
    QToolTip::hideText();
}

// What an input method sends as a name is typed: the kana shown as it is typed, then the
// conversion, then the commit. A row is one step: preedit text, commit text.
using Steps = QList<QPair<QString, QString>>;
Q_DECLARE_METATYPE(Steps)

void TestEntry::readingFromTheNameTyped_data()
{
    QTest::addColumn<QString>("typedReading"); // typed into ｼﾒｲ first
    QTest::addColumn<QString>("keys");         // typed as keys, no input method
    QTest::addColumn<Steps>("composed");        // then through the input method
    QTest::addColumn<QString>("reading");      // ｼﾒｲ after 氏名 is left, in the box and the book
    // The dictionary reads 菅野 光 as ｶﾝﾉ ﾋｶﾘ; the user typed すがの ひかる.
    QTest::newRow("the kana typed before converting")
        << "" << ""
        << Steps{{"す", ""}, {"すがの", ""}, {"菅野", ""}, {"", "菅野"}, {"", "　"}, {"ひかる", ""}, {"光", ""},
                 {"", "光"}}
        << "ｽｶﾞﾉ ﾋｶﾙ";
    QTest::newRow("a composition committed a part at a time")
        << "" << "" << Steps{{"すがのひかる", ""}, {"菅野光", ""}, {"ひかる", "菅野"}, {"光", ""}, {"", "光"}}
        << "ｽｶﾞﾉﾋｶﾙ";
    // The rest already converted when the first part goes in: which kana was whose is not known.
    QTest::newRow("a part committed, the rest converted: the dictionary's")
        << "" << "" << Steps{{"すがのひかる", ""}, {"菅野光", ""}, {"光", "菅野"}, {"", "光"}} << "ｶﾝﾉﾋｶﾘ";
    QTest::newRow("household and honorific typed too")
        << "" << ""
        << Steps{{"すずき", ""}, {"", "鈴木"}, {"", " "}, {"いちろう", ""}, {"", "一郎"}, {"", "・"},
                 {"はなこ", ""}, {"", "花子"}}
        << "ｽｽﾞｷ ｲﾁﾛｳ";
    QTest::newRow("typed without an input method: the dictionary's")
        << "" << "山田 太郎" << Steps{} << "ﾔﾏﾀﾞ ﾀﾛｳ";
    QTest::newRow("kana typed as keys") << "" << "やまだ たろう" << Steps{} << "ﾔﾏﾀﾞ ﾀﾛｳ";
    // Converted text edited afterwards: the kana no longer says what the box holds.
    QTest::newRow("an edit after converting: the dictionary's")
        << "" << "" << Steps{{"すがの", ""}, {"", "菅野"}, {"", "光"}} << "ｶﾝﾉﾋｶﾘ";
    QTest::newRow("a reading typed is kept")
        << "ｽｶﾞﾉ" << "" << Steps{{"すがの", ""}, {"", "菅野"}} << "ｽｶﾞﾉ";
    QTest::newRow("nothing the dictionary reads") << "" << "John Smith" << Steps{} << "";
}

void TestEntry::readingFromTheNameTyped()
{
    QFETCH(QString, typedReading);
    QFETCH(QString, keys);
    QFETCH(Steps, composed);
    QFETCH(QString, reading);
    Gui gui({{"", ""}, {"", "伊藤"}});
    Form* w = gui.open("J_TOURO");
    if (!typedReading.isEmpty()) {
        clickInto(box(w, 0));
        typeText(box(w, 0), typedReading);
    }
    clickInto(box(w, 1));
    typeText(box(w, 1), keys);
    for (const auto& [preedit, commit] : composed) {
        QInputMethodEvent e(preedit, {});
        e.setCommitString(commit);
        QApplication::sendEvent(box(w, 1), &e);
    }
    // "an edit after converting": a character typed over, as a user would fix a conversion.
    if (QTest::currentDataTag() == QByteArray("an edit after converting: the dictionary's")) {
        QTest::keyClick(box(w, 1), Qt::Key_Backspace);
        typeText(box(w, 1), "光");
    }
    QTest::keyClick(box(w, 1), Qt::Key_Tab);
    QCOMPARE(box(w, 0)->text(), reading);
    QCOMPARE(gui.book.row(1)[1], reading);
    // A name already there and not edited is left as it is: paging through the book changes nothing.
    click(w, "Command5");
    QCOMPARE(idShown(w), QStringLiteral("2"));
    clickInto(box(w, 1));
    QTest::keyClick(box(w, 1), Qt::Key_Tab);
    click(w, "Command7");
    QCOMPARE(gui.book.row(2)[1], QString());
    QVERIFY(MsgBox::shown().isEmpty());
}

QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
