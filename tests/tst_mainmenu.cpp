#include "GuiFixture.h"

#include "platform/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

class TestMainMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Gui::setUpOnce(); }
    void layout();
    void tabOrder();
    void helpTopic3();
    void quitClosesEverything();
    void closeBoxStoresEntryTyping();
    void reopenRestoresEntryWindow();
};

void TestMainMenu::layout()
{
    Gui gui;
    Form* w = gui.open("JYUUSYO");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("ぬ：住所録"));
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(w->inner()->size(), Twips::size(2652, 1812));
    QCOMPARE(w->inner()->mapToGlobal(QPoint(0, 0)), Twips::point(1980, 3168));
    auto* bar = w->findChild<QMenuBar*>();
    QVERIFY(bar);
    QStringList items;
    for (QAction* a : bar->actions())
        items << a->objectName() + "=" + a->text();
    QCOMPARE(items, QStringList({"HELP_PRN=ヘルプ（&H）", "JYUUSYO_VER=ﾊﾞｰｼﾞｮﾝ情報(&A)"}));
    const QStringList captions = {"住所登録", "住所表示／住所変更", "印刷", "セキュリティ", "終了"};
    const QStringList names = {"Command1", "Command2", "Command4", "Command5", "Command3"};
    for (int i = 0; i < 5; ++i) {
        auto* b = child<QPushButton>(w, names[i]);
        QCOMPARE(b->text(), captions[i]);
        QCOMPARE(b->geometry(), Twips::rect(360, 360 * i, 1932, 252));
        QVERIFY(!b->isDefault() && !b->autoDefault());
    }
}

void TestMainMenu::tabOrder()
{
    Gui gui;
    Form* w = gui.open("JYUUSYO");
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command1"));
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, QStringList({"Command2", "Command4", "Command5", "Command3", "Command1"}));
    Q_UNUSED(w);
}

void TestMainMenu::helpTopic3()
{
    Gui gui;
    Form* w = gui.open("JYUUSYO");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(Help::topicShown(), 3);
    QTextBrowser* viewer = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == "HelpViewer")
            viewer = qobject_cast<QTextBrowser*>(t);
    QVERIFY(viewer);
    for (const char* heading : {"メインメニュー", "住所登録・住所表示／住所変更", "パスワード設定"})
        QVERIFY(viewer->toPlainText().contains(QString::fromUtf8(heading)));
    Help::quit();
    QCOMPARE(Help::topicShown(), 0);
    w->findChild<QAction*>("HELP_PRN")->trigger();
    QCOMPARE(Help::topicShown(), 3);
    w->close(); // closing the main window closes the help viewer too
    QCOMPARE(Help::topicShown(), 0);
}

void TestMainMenu::quitClosesEverything()
{
    Gui gui(Rows{{"ｱ"}});
    Form* w = gui.open("JYUUSYO");
    QPointer<Form> entry = Forms::open("J_TOURO");
    QVERIFY(entry);
    QTest::mouseClick(child<QPushButton>(w, "Command3"), Qt::LeftButton);
    QVERIFY(!Form::find("JYUUSYO"));
    QVERIFY(!Form::find("J_TOURO"));
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty() || !entry);
}

void TestMainMenu::closeBoxStoresEntryTyping()
{
    Gui gui(Rows{{"ｱ", "青木"}});
    Form* w = gui.open("JYUUSYO");
    QTest::mouseClick(child<QPushButton>(w, "Command1"), Qt::LeftButton);
    Form* entry = Form::find("J_TOURO");
    QVERIFY(QTest::qWaitForWindowActive(entry));
    auto* name = child<QLineEdit>(entry, "Text1_1");
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClick(name, Qt::Key_End);
    typeText(name, "太郎");
    w->close();
    QCOMPARE(gui.book.row(1)[2], QStringLiteral("青木太郎"));
    QVERIFY(!Form::find("J_TOURO"));
}

void TestMainMenu::reopenRestoresEntryWindow()
{
    Gui gui(Rows{{"ｱ"}, {"ｲ"}});
    Form* w = gui.open("JYUUSYO");
    Form* entry = gui.open("J_TOURO");
    QTest::mouseClick(child<QWidget>(entry, "Command5"), Qt::LeftButton); // 次
    entry->showMinimized();
    QTest::mouseClick(child<QPushButton>(w, "Command1"), Qt::LeftButton);
    QCOMPARE(Form::find("J_TOURO"), entry);
    QVERIFY(!entry->isMinimized());
    QCOMPARE(child<QLabel>(entry, "Label2_0")->text(), QStringLiteral("2"));
}

QTEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
