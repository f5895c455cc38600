#include "GuiFixture.h"
#include "platform/Fonts.h"
#include "platform/GuiProgram.h"

#include "platform/Twips.h"
#include "windows/DB_PASWARD.h"
#include "windows/DB_PASWARD_KAKUNIN.h"
#include "windows/DB_PASWARD_SET.h"
#include "windows/Program.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOptionButton>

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
    void windowsGrowWithTheFont_data();
    void windowsGrowWithTheFont();
    void gnomeTextSizeRead_data();
    void gnomeTextSizeRead();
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

void TestMainMenu::gnomeTextSizeRead_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("gtkInstalled");
    QTest::addColumn<bool>("read"); // whether GNOME's own settings are read
    QTest::newRow("GNOME, Qt's own theme") << "GNOME" << "" << false << true;
    QTest::newRow("GNOME, GTK's theme installed") << "GNOME" << "" << true << false;
    QTest::newRow("GNOME, GTK's theme asked for") << "GNOME" << "gtk3" << false << false;
    QTest::newRow("GNOME, Qt's GNOME theme asked for") << "GNOME" << "gnome" << true << true;
    QTest::newRow("Ubuntu's GNOME") << "ubuntu:GNOME" << "" << false << true;
    QTest::newRow("KDE") << "KDE" << "" << false << false;
}

void TestMainMenu::gnomeTextSizeRead()
{
    QFETCH(QString, desktop);
    QFETCH(QString, theme);
    QFETCH(bool, gtkInstalled);
    QFETCH(bool, read);
    QProcessEnvironment env;
    env.insert("XDG_CURRENT_DESKTOP", desktop);
    if (!theme.isEmpty())
        env.insert("QT_QPA_PLATFORMTHEME", theme);
    QCOMPARE(Fonts::gnomeFontUnread(env, gtkInstalled), read);
    if (QTest::currentDataTag() != QLatin1String("GNOME, Qt's own theme"))
        return;
    // The size as GNOME keeps it (its keyfile backend, in a folder of the test's own): the
    // interface font's points grown by the text scaling factor.
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath("glib-2.0/settings"));
    QFile keyfile(home.path() + "/glib-2.0/settings/keyfile");
    QVERIFY(keyfile.open(QIODevice::WriteOnly));
    keyfile.write("[org/gnome/desktop/interface]\nfont-name='Noto Sans CJK JP Bold 12'\ntext-scaling-factor=1.25\n");
    keyfile.close();
    env = QProcessEnvironment::systemEnvironment();
    env.insert("GSETTINGS_BACKEND", "keyfile");
    env.insert("XDG_CONFIG_HOME", home.path());
    QCOMPARE(Fonts::gnomePoints(env), 15.0);
    keyfile.open(QIODevice::WriteOnly);
    keyfile.write("[org/gnome/desktop/interface]\nfont-name='Cantarell 11'\n");
    keyfile.close();
    QCOMPARE(Fonts::gnomePoints(env), 11.0); // without 大きな文字
}

QTEST_MAIN(TestMainMenu)
namespace {

// The captions of `w` that their controls cut: the text's width or height past the room the
// control leaves it, said with both.
QStringList clipped(QWidget* w)
{
    QStringList cut;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(w))
            continue;
        QString text;
        QRect room;
        if (auto* l = qobject_cast<QLabel*>(c); l && !l->text().isEmpty() && !l->wordWrap()) {
            text = l->text();
            room = l->contentsRect();
        } else if (auto* b = qobject_cast<QAbstractButton*>(c); b && !b->text().isEmpty()) {
            text = b->text();
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = text;
            const QStyle::SubElement contents = qobject_cast<QCheckBox*>(b)      ? QStyle::SE_CheckBoxContents
                                                : qobject_cast<QRadioButton*>(b) ? QStyle::SE_RadioButtonContents
                                                                                 : QStyle::SE_PushButtonContents;
            room = b->style()->subElementRect(contents, &opt, b);
        } else {
            continue;
        }
        text.remove(QLatin1Char('&'));
        const QFontMetrics fm(c->font());
        const QSize need(fm.horizontalAdvance(text), fm.height());
        if (need.width() > room.width() || need.height() > room.height())
            cut << QStringLiteral("%1「%2」 needs %3×%4, has %5×%6")
                       .arg(c->objectName(), text)
                       .arg(need.width())
                       .arg(need.height())
                       .arg(room.width())
                       .arg(room.height());
    }
    return cut;
}

} // namespace

void TestMainMenu::windowsGrowWithTheFont_data()
{
    QTest::addColumn<qreal>("scale");
    // A desktop font of 9, 11.25, 13.5 and 18 points against the design's 9.
    for (const qreal s : {1.0, 1.25, 1.5, 2.0})
        QTest::newRow(qPrintable(QString::number(s))) << s;
}

void TestMainMenu::windowsGrowWithTheFont()
{
    QFETCH(qreal, scale);
    GuiProgram::useFontScale(scale);
    auto restore = qScopeGuard([] { GuiProgram::useFontScale(1); });
    Gui gui(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田１－１"}});
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    auto px = [&](int twips) { return int(std::lround(twips * dpi * scale / 1440)); };
    // Every window, every gap and every font grow together, so that nothing is cut.
    Form* menu = gui.open("JYUUSYO");
    QCOMPARE(menu->inner()->size(), QSize(px(2652), px(1812)));
    QCOMPARE(QApplication::font().pointSizeF(), 9 * scale);
    QStringList cut = clipped(menu);
    Form* entry = gui.open("J_TOURO");
    QCOMPARE(entry->inner()->size(), QSize(px(5892), px(4944)));
    cut << clipped(entry);
    entry->close();
    Form* list = gui.open("J_PRN");
    QCOMPARE(list->findChild<QWidget*>("DBGrid1")->font().pointSizeF(), 9 * scale);
    cut << clipped(list);
    list->close();
    Form* set = gui.open("DB_PASWARD_SET");
    QCOMPARE(set->findChild<QLineEdit*>("MaskEdBox1_0")->font().pointSizeF(), 12 * scale);
    cut << clipped(set);
    {
        DB_PASWARD_KAKUNIN again(14, DB_PASWARD_SET::tooLong(), set);
        again.show();
        QCOMPARE(again.size(), QSize(px(5400), px(1320)));
        cut << clipped(&again);
    }
    set->close();
    DB_PASWARD prompt(gui.ctx);
    prompt.show();
    cut << clipped(&prompt);
    prompt.hide();
    Forms::open("N_VER");
    cut << clipped(Form::find("N_VER"));
    Form::find("N_VER")->close();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
}

#include "tst_mainmenu.moc"
