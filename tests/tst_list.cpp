#include "GuiFixture.h"

#include "platform/Bound.h"
#include "platform/BoundGrid.h"
#include "platform/Twips.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {

BoundGrid* grid(Form* w)
{
    return child<BoundGrid>(w, "DBGrid1");
}
BoundCombo* combo(Form* w, const char* name)
{
    return child<BoundCombo>(w, name);
}
void click(Form* w, const char* name)
{
    QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
}

QStringList column(Form* w, int c = 0)
{
    QStringList out;
    QAbstractItemModel* m = grid(w)->model();
    while (m->canFetchMore({}))
        m->fetchMore({});
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, c).data().toString();
    return out;
}

void headerClick(Form* w, int c)
{
    QHeaderView* h = grid(w)->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(c) + 5, 5));
}

QStringList rec(const QString& reading, const QString& name, const QString& addr, const QString& k1, const QString& k2)
{
    return {reading, name, "", addr, "", "", "", "", "", "", "", "", "", k1, k2};
}

Rows sample()
{
    return {rec("ﾔﾏﾀﾞ", "山田", "c", "友人", "東京"), rec("ｽｽﾞｷ", "鈴木", "a", "仕事", "大阪"),
            rec("ﾔﾏﾀﾞ", "山田二", "b", "友人", "大阪"), rec("ｵﾊﾗ'ｽ", "O'Hara", "d", "O'Brien", "東京"),
            rec("ｱｵｷ", "青木", "e", "", "")};
}

} // namespace

class TestList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Gui::setUpOnce(); }
    void layout();
    void emptySearchDoesNothing();
    void search_data();
    void search();
    void typingCompletes_data();
    void typingCompletes();
    void headerSorts();
    void changeShowsOnReturn();
    void changeOnEmptyGrid();
    void entryFromMenuFollowsSelection();
    void closingResetsSelection();
    void largeTableReadAsNeeded();
    void longListReadAsScrolled();
    void writerNeverWaitsForOpenWindows();
    void longValueCutInCells();
};

void TestList::layout()
{
    Gui gui(sample());
    Form* w = gui.open("J_PRN");
    QCOMPARE(w->windowTitle(), QStringLiteral("住所表示／住所変更"));
    QCOMPARE(w->inner()->size(), Twips::size(9132, 5172));
    QCOMPARE(w->pos(), Twips::point(100, 100));
    QCOMPARE(grid(w)->geometry(), Twips::rect(120, 1200, 8892, 3372));
    QCOMPARE(grid(w)->model()->columnCount(), 16);
    QCOMPARE(grid(w)->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("E-Mail"));
    QCOMPARE(grid(w)->columnWidth(4), Twips::toPx(3528));
    QCOMPARE(column(w), QStringList({"1", "2", "3", "4", "5"}));
    QCOMPARE(QApplication::focusWidget(), combo(w, "DBCombo1"));
    for (const char* c : {"DBCombo1", "DBCombo4", "DBCombo2"})
        QCOMPARE(combo(w, c)->currentText(), QString()); // emptied by the first activation
    QStringList order;
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        order << (f->objectName().isEmpty() ? f->parentWidget()->objectName() : f->objectName());
    }
    QCOMPARE(order, QStringList({"DBCombo4", "DBCombo2", "DBGrid1", "Command5", "Command1", "Command3", "Command4",
                                 "Command2", "DBCombo1"}));
    // Nothing can be typed into the grid, and Enter in a combo starts no search.
    grid(w)->setCurrentIndex(grid(w)->model()->index(0, 1));
    QTest::keyClick(grid(w), Qt::Key_F2);
    QTest::keyClicks(grid(w), "x");
    QCOMPARE(gui.book.row(1)[1], QStringLiteral("ﾔﾏﾀﾞ"));
    combo(w, "DBCombo4")->setEditText("仕事");
    QTest::keyClick(combo(w, "DBCombo4")->lineEdit(), Qt::Key_Return);
    QCOMPARE(column(w).size(), 5);
}

void TestList::emptySearchDoesNothing()
{
    Gui gui(sample());
    Form* w = gui.open("J_PRN");
    click(w, "Command1");
    QCOMPARE(column(w).size(), 5);
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestList::search_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("key1");
    QTest::addColumn<QString>("key2");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("reading") << "ﾔﾏﾀﾞ"
                             << ""
                             << "" << QStringList{"1", "3"};
    QTest::newRow("key 1") << ""
                           << "友人"
                           << "" << QStringList{"1", "3"};
    QTest::newRow("key 2") << ""
                           << ""
                           << "大阪" << QStringList{"2", "3"};
    QTest::newRow("reading and key 2") << "ﾔﾏﾀﾞ"
                                       << ""
                                       << "大阪" << QStringList{"3"};
    QTest::newRow("keys 1 and 2") << ""
                                  << "友人"
                                  << "東京" << QStringList{"1"};
    QTest::newRow("all three") << "ﾔﾏﾀﾞ"
                               << "友人"
                               << "大阪" << QStringList{"3"};
    QTest::newRow("apostrophes") << "ｵﾊﾗ'ｽ"
                                 << "O'Brien"
                                 << "" << QStringList{"4"};
    QTest::newRow("nothing matches") << "ﾅｲ"
                                     << ""
                                     << "" << QStringList{};
}

void TestList::search()
{
    QFETCH(QString, reading);
    QFETCH(QString, key1);
    QFETCH(QString, key2);
    QFETCH(QStringList, ids);
    Gui gui(sample());
    Form* w = gui.open("J_PRN");
    combo(w, "DBCombo1")->setEditText(reading);
    combo(w, "DBCombo4")->setEditText(key1);
    combo(w, "DBCombo2")->setEditText(key2);
    click(w, "Command1");
    QCOMPARE(column(w), ids);
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestList::typingCompletes_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("ids");
    // What is typed, however it is written, finds the reading as the book keeps it.
    QTest::newRow("half-width") << "DBCombo1" << "ﾔﾏﾀﾞ" << "ﾔﾏﾀﾞ ﾀﾛｳ" << QStringList{"1", "3"};
    QTest::newRow("hiragana") << "DBCombo1" << "やまだ" << "ﾔﾏﾀﾞ ﾀﾛｳ" << QStringList{"1", "3"};
    QTest::newRow("full-width katakana") << "DBCombo1" << "ヤマ" << "ﾔﾏﾀﾞ ﾀﾛｳ" << QStringList{"1", "3"};
    QTest::newRow("first of two") << "DBCombo1" << "ｽｽﾞ" << "ｽｽﾞｷ ｲﾁﾛｳ" << QStringList{"2"};
    QTest::newRow("nothing listed") << "DBCombo1" << "ﾅｲ" << "ﾅｲ" << QStringList{};
    QTest::newRow("key 1") << "DBCombo4" << "友" << "友人" << QStringList{"1", "3"};
    QTest::newRow("key 2, Latin") << "DBCombo2" << "os" << "Osaka" << QStringList{"4"};
}

void TestList::typingCompletes()
{
    QFETCH(QString, combo);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QStringList, ids);
    Rows rows{rec("ﾔﾏﾀﾞ ﾀﾛｳ", "山田", "", "友人", ""), rec("ｽｽﾞｷ ｲﾁﾛｳ", "鈴木", "", "仕事", ""),
              rec("ﾔﾏﾀﾞ ﾀﾛｳ", "山田", "", "友人", ""), rec("ｽｽﾞｷ ﾊﾅｺ", "鈴木", "", "", "Osaka")};
    Gui gui(rows);
    Form* w = gui.open("J_PRN");
    BoundCombo* box = ::combo(w, combo.toLatin1().constData());
    // Typed over what the box held before, selected whole.
    box->setEditText(QStringLiteral("ﾅ"));
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
    box->lineEdit()->selectAll();
    typeText(box->lineEdit(), typed);
    QCOMPARE(box->currentText(), shown);
    const QString offered = box->lineEdit()->selectedText();
    QCOMPARE(offered.isEmpty(), shown == typed);
    click(w, "Command1");
    QCOMPARE(column(w), ids);
    // Taking back what was offered leaves what was typed, not the offer again.
    if (!offered.isEmpty()) {
        box->lineEdit()->setFocus();
        box->lineEdit()->setSelection(int(shown.size()), -int(offered.size()));
        QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(box->currentText(), shown.chopped(offered.size()));
    }
}

void TestList::headerSorts()
{
    Gui gui(sample());
    Form* w = gui.open("J_PRN");
    QVERIFY(combo(w, "DBCombo4")->items().contains("O'Brien"));
    combo(w, "DBCombo2")->setEditText("東京");
    click(w, "Command1");
    QCOMPARE(column(w), QStringList({"1", "4"}));
    headerClick(w, 2); // 氏名: "O'Hara" sorts before "山田"
    QCOMPARE(column(w), QStringList({"4", "1"}));
    headerClick(w, 0);
    QCOMPARE(column(w), QStringList({"1", "4"})); // still the same search
    click(w, "Command5");
    QCOMPARE(column(w), QStringList({"1", "2", "3", "4", "5"}));
    headerClick(w, 4); // 住所 over the whole table
    QCOMPARE(column(w), QStringList({"2", "3", "1", "4", "5"}));
    QCOMPARE(combo(w, "DBCombo2")->currentText(), QStringLiteral("東京")); // 全データ表示 keeps the texts
}

void TestList::changeShowsOnReturn()
{
    Gui gui(sample());
    Form* w = gui.open("J_PRN");
    combo(w, "DBCombo1")->setEditText("ﾔﾏﾀﾞ");
    click(w, "Command1");
    grid(w)->setCurrentIndex(grid(w)->model()->index(1, 3));
    click(w, "Command3");
    Form* entry = Form::find("J_TOURO");
    QVERIFY(entry && QTest::qWaitForWindowActive(entry));
    QCOMPARE(child<QLabel>(entry, "Label2_0")->text(), QStringLiteral("3"));
    auto* addr = child<QLineEdit>(entry, "Text1_3");
    QTest::mouseClick(addr, Qt::LeftButton);
    QTest::keyClick(addr, Qt::Key_End);
    typeText(addr, "丁目");
    QTest::mouseClick(child<QPushButton>(entry, "Command11"), Qt::LeftButton);
    QCOMPARE(gui.book.row(3)[4], QStringLiteral("b丁目"));
    QVERIFY(QTest::qWaitForWindowActive(w));
    QCOMPARE(column(w, 4), QStringList({"c", "b丁目"}));
    QCOMPARE(combo(w, "DBCombo1")->currentText(), QStringLiteral("ﾔﾏﾀﾞ"));
    const QStringList key1s = combo(w, "DBCombo4")->items();
    QCOMPARE(combo(w, "DBCombo4")->currentText(), key1s.first());
}

void TestList::changeOnEmptyGrid()
{
    Gui gui(sample());
    Form* w = gui.open("J_PRN");
    combo(w, "DBCombo1")->setEditText("ﾅｲ");
    click(w, "Command1");
    click(w, "Command3");
    QVERIFY(!Form::find("J_TOURO"));
    QCOMPARE(gui.app.SEL_ID, 0);
}

void TestList::entryFromMenuFollowsSelection()
{
    Gui gui(sample());
    Form* menu = gui.open("JYUUSYO");
    Form* w = gui.open("J_PRN");
    grid(w)->setCurrentIndex(grid(w)->model()->index(3, 0));
    click(w, "Command3");
    Form* entry = Form::find("J_TOURO");
    QVERIFY(entry);
    entry->close();
    QTest::mouseClick(child<QPushButton>(menu, "Command1"), Qt::LeftButton);
    entry = Form::find("J_TOURO");
    QVERIFY(entry && QTest::qWaitForWindowActive(entry));
    QCOMPARE(child<QLabel>(entry, "Label2_0")->text(), QStringLiteral("4"));
    QTest::mouseClick(child<QWidget>(entry, "Command5"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(entry, "Label2_0")->text(), QStringLiteral("4"));
}

void TestList::closingResetsSelection()
{
    Gui gui(sample());
    Form* w = gui.open("J_PRN");
    grid(w)->setCurrentIndex(grid(w)->model()->index(1, 0));
    click(w, "Command3");
    Form* entry = Form::find("J_TOURO");
    QVERIFY(entry && QTest::qWaitForWindowActive(entry));
    QCOMPARE(gui.app.SEL_ID, 2);
    auto* name = child<QLineEdit>(entry, "Text1_1");
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClick(name, Qt::Key_End);
    typeText(name, "様");
    click(w, "Command2");
    QVERIFY(!Form::find("J_TOURO"));
    QVERIFY(!Form::find("J_PRN"));
    QCOMPARE(gui.app.SEL_ID, 0);
    QCOMPARE(gui.book.row(2)[2], QStringLiteral("鈴木様"));
}

void TestList::largeTableReadAsNeeded()
{
    Rows many;
    for (int i = 0; i < 3000; ++i)
        many << rec(QStringLiteral("ﾖﾐ%1").arg(i), "", "", "", "");
    Gui gui(many);
    Form* w = gui.open("J_PRN");
    QVERIFY(grid(w)->model()->rowCount() < 3000);
    grid(w)->scrollToBottom();
    QCOMPARE(column(w).size(), 3000);
}

QTEST_MAIN(TestList)
#include "tst_list.moc"

void TestList::longListReadAsScrolled()
{
    Rows many;
    for (int i = 0; i < 300; ++i)
        many << rec(QStringLiteral("ﾖﾐ%1").arg(299 - i, 3, 10, QChar('0')), "", "", "", "");
    many << rec(QStringLiteral("ﾖﾐ007"), "", "", "", ""); // a second record of one reading
    Gui gui(many);
    Form* w = gui.open("J_PRN");
    BoundCombo* reading = combo(w, "DBCombo1");
    QVERIFY(reading->count() < 300); // the first page only
    reading->showPopup();
    QAbstractItemView* view = reading->view();
    for (int i = 0; i < 100 && reading->model()->canFetchMore({}); ++i) {
        view->scrollToBottom();
        QCoreApplication::processEvents();
    }
    reading->hidePopup();
    QStringList expected;
    for (int i = 0; i < 300; ++i)
        expected << QStringLiteral("ﾖﾐ%1").arg(i, 3, 10, QChar('0'));
    QCOMPARE(reading->items(), expected); // every value once, in order
}

void TestList::writerNeverWaitsForOpenWindows()
{
    Rows many;
    for (int i = 0; i < 600; ++i)
        many << rec(QStringLiteral("ﾖﾐ%1").arg(i), "", "", QStringLiteral("キー%1").arg(i % 90), "");
    Gui gui(many);
    gui.open("J_PRN");                 // a grid and lists read only as far as shown
    Form* entry = gui.open("J_TOURO"); // all records, the first on display
    QCOMPARE(child<QLabel>(entry, "Label2_0")->text(), QStringLiteral("1"));
    QProcess shell; // the stock shell gives up at once on a lock
    shell.start("sqlcipher", {gui.book.path, "UPDATE 個人住所録 SET 住所 = '書いた' WHERE 個人住所録ID = 500"});
    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(shell.readAllStandardError(), QByteArray());
    QCOMPARE(gui.book.row(500)[4], QStringLiteral("書いた"));
}

void TestList::longValueCutInCells()
{
    const QString huge = QString(300000, QChar(0x4F4F));
    Gui gui(Rows{rec("ｱ", "青木", huge, "", "")});
    Form* w = gui.open("J_PRN");
    const QString shown = grid(w)->model()->index(0, 4).data().toString();
    QVERIFY(shown.size() < 1000);
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QCOMPARE(gui.book.row(1)[4], huge); // only the cell is cut
}
