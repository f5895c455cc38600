#include "GuiFixture.h"
#include "platform/Phrases.h"
#include "PdfWords.h"
#include "PostalFixture.h"

#include "base/Settings.h"
#include "platform/GuiProgram.h"
#include "postal/PostalData.h"
#include "print/AddressLayout.h"
#include "print/AddressList.h"
#include "print/Postcard.h"
#include "print/PrintJob.h"
#include "print/PrintSettings.h"
#include "print/Sheets.h"
#include "print/Vertical.h"
#include "windows/AddresseeDialog.h"
#include "report/DuplicatesDialog.h"
#include "report/ExportPage.h"
#include "report/ImportPage.h"
#include "report/PostcardSetup.h"
#include "report/PrintPage.h"
#include "report/Recipients.h"
#include "report/ReportProgram.h"
#include "report/ReportWindow.h"
#include "store/Database.h"
#include "store/PrintMarks.h"
#include "windows/REPORT_RUN.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTextLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QAbstractSpinBox>
#include <QtTest>
#include <csignal>

class TestReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Gui::setUpOnce(); }
    void fileDialogsOpenWhereTheUserWas();
    void handWrittenSettingsRead();
    void envelopesAdjustedApart();
    void listColumnsAndPostalCodes();
    void ordersAsChosen();
    void recipientsPickedAndKept();
    void addresseeDetailsEdited();
    void postcardChoicesKept();
    void nengajoMarked();
    void openFailures_data();
    void openFailures();
    void passwordHiddenFromProcessList();
    void savesPdfFromWindow();
    void exportsFromWindow();
    void importsFromWindow();
    void duplicatesMergedFromWindow();
    void longTextsBreakBetweenPhrases();
    void dialogsFitTheScreen_data();
    void dialogsFitTheScreen();
    void importFillsPostalCodes();
    void importedAddresseeDetailsEdited();
    void readingsGuessedOnImportAndForTheBook();
    void postalCodesCheckedBeforePrinting();
    void helpTopicPerPage();
    void startsOnItsOwn();
    void takesPasswordFromPipe();
};

void TestReport::handWrittenSettingsRead()
{
    // Written as the README says, without quotes: Qt reads such a value as a list, and it was
    // ignored in silence.
    QTemporaryDir conf;
    QFile ini(conf.path() + "/NURABERP.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Labels]\n12=30,20,86.4,42.3,86.4,42.3\n18=top,left\n[Offsets]\nPDF=1.5,-0.5\n");
    ini.close();
    const Settings settings(conf.path());
    QCOMPARE(Sheets::labelsOf(Sheets::Labels12, &settings).top, 30.0);
    QCOMPARE(Sheets::labelsOf(Sheets::Labels18, &settings).top, Sheets::labelsOf(Sheets::Labels18).top);
    QCOMPARE(PrintSettings::load(settings, QString(), Postcard::Card).offset, QPointF(1.5, -0.5));
    // What cannot be read is said, where the choices are made and by nurabe print.
    const QStringList bad = PrintSettings::unreadable(settings);
    QCOMPARE(bad.size(), 1);
    QVERIFY2(bad[0].startsWith("[Labels] 18=top,left が読めません"), qPrintable(bad[0]));
    Settings writable(conf.path());
    PostcardSetup setup(writable);
    QVERIFY(child<QLabel>(&setup, "SettingsNote")->text().contains("18=top,left"));
}

void TestReport::addresseeDetailsEdited()
{
    // From the list of whom to print: 宛名の詳細… of the address selected, filled in and kept in
    // the book on OK; the address table is not touched, and a dialog cancelled changes nothing.
    Gui gui(Rows{{"ﾀﾅｶ", "田中 一郎", "100-0005", "東京都千代田区丸の内一－九－一"},
                 {"ｻﾄｳ", "佐藤 健一", "060-0001", "北海道札幌市中央区北一条西二－一"}});
    const Rows before = gui.book.rows();
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    w.show();
    const auto edit = [&](int row, const std::function<void(AddresseeDialog*)>& fill, bool ok) {
        bool done = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<Recipients*>(QApplication::activeModalWidget());
            QVERIFY(d);
            auto* list = child<QListWidget>(d, "List");
            list->clearSelection();
            list->item(row)->setSelected(true);
            QTimer::singleShot(0, [&] {
                auto* details = qobject_cast<AddresseeDialog*>(QApplication::activeModalWidget());
                QVERIFY(details);
                fill(details);
                ok ? details->accept() : details->reject();
            });
            QTest::mouseClick(child<QPushButton>(d, "Details"), Qt::LeftButton);
            QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            done = true;
        });
        QTest::mouseClick(child<QPushButton>(&w, "Pick"), Qt::LeftButton);
        QVERIFY(done);
    };
    // The list is in reading order: 佐藤 first.
    edit(
        1,
        [](AddresseeDialog* d) {
            // Typed as an input method commits it (QTest types ASCII alone).
            child<QLineEdit>(d, "Company")->insert("株式会社テスト商事");
            child<QLineEdit>(d, "Department1")->insert("営業部");
            child<QLineEdit>(d, "Title")->insert("部長");
            child<QRadioButton>(d, "CompanyAddress")->setChecked(true);
        },
        true);
    edit(
        0,
        [](AddresseeDialog* d) {
            auto* household = child<QTableWidget>(d, "Household");
            for (const char* given : {"恵子", "大翔"}) {
                QTest::mouseClick(child<QPushButton>(d, "AddMember"), Qt::LeftButton);
                household->item(household->rowCount() - 1, 0)->setText(QString::fromUtf8(given));
            }
            qobject_cast<QComboBox*>(household->cellWidget(1, 2))->setCurrentText("くん");
        },
        true);
    edit(
        1, [](AddresseeDialog* d) { child<QLineEdit>(d, "Company")->setText("別の会社"); }, false);
    const auto db = Database::open(gui.book.path, QString(), Database::Shared);
    QVERIFY(db);
    const QHash<qint64, Addressee::Details> kept = Addressee::load(*db);
    QCOMPARE(kept.value(1), (Addressee::Details{"株式会社テスト商事", {}, {"営業部"}, "部長", true, {}}));
    QCOMPARE(kept.value(2), (Addressee::Details{{}, {}, {}, {}, false, {{"恵子", {}, {}}, {"大翔", {}, "くん"}}}));
    QCOMPARE(gui.book.rows(), before);
}

void TestReport::postcardChoicesKept()
{
    Gui gui(Rows{{"ｱ", "株式会社長い名前" + QString("長").repeated(40), "100-0001", "東京都"}});
    {
        ReportWindow w(gui.book.path, QString(), gui.conf.path());
        auto* setup = child<PostcardSetup>(&w, "PostcardSetup");
        child<QComboBox>(setup, "Honorific")->setCurrentIndex(1); // 御中
        child<QRadioButton>(setup, "ArabicNumbers")->setChecked(true);
        typeText(child<QLineEdit>(setup, "SenderName"), "差出 花子");
        typeText(child<QLineEdit>(setup, "SenderPostal"), "100-0001");
        typeText(child<QLineEdit>(setup, "SenderAddress"), "東京都千代田区");
        setup->setPrinter(QString());
        child<QDoubleSpinBox>(setup, "OffsetX")->setValue(1.5);
        child<QDoubleSpinBox>(setup, "OffsetY")->setValue(-0.5);
        child<QDoubleSpinBox>(setup, "SenderOffsetX")->setValue(-1);
    }
    // The next time the report program starts, the choices are there.
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    const Postcard::Options o = w.printPage().postcardOptions();
    QCOMPARE(o.honorific, QStringLiteral("御中"));
    QVERIFY(o.style.arabicNumbers);
    QCOMPARE(o.sender.name, QStringLiteral("差出 花子"));
    QCOMPARE(o.sender.postal, QStringLiteral("100-0001"));
    QCOMPARE(o.offset, QPointF(1.5, -0.5));
    QCOMPARE(o.senderOffset, QPointF(-1, 0));
    QCOMPARE(w.printPage().postcardOptions("another printer").offset, QPointF(0, 0)); // offsets are per printer
    // A card that does not fit is named before anything is printed; "no" prints nothing.
    Database::Failure why;
    QVERIFY(w.open(&why));
    MsgBox::shown().clear();
    gui.answers << Message::AnsNo;
    QVERIFY(!w.printPage().confirmFits(w.printPage().selectedRecords(), o));
    QVERIFY(MsgBox::shown().last().text.contains("ID 1  "));
    QVERIFY(MsgBox::shown().last().defaultNo);
    // The label to start at is the sheet's own, asked each time: a new window starts at the first.
    child<QRadioButton>(&w, "Labels")->setChecked(true);
    child<QSpinBox>(&w, "FirstLabel")->setValue(5);
    QCOMPARE(w.printPage().postcardOptions().firstLabel, 4);
    QCOMPARE(ReportWindow(gui.book.path, QString(), gui.conf.path()).printPage().postcardOptions().firstLabel, 0);
    // Numbers with 十 and 百, chosen and kept too.
    child<QRadioButton>(child<PostcardSetup>(&w, "PostcardSetup"), "TensNumbers")->setChecked(true);
    const Postcard::Options tens =
        ReportWindow(gui.book.path, QString(), gui.conf.path()).printPage().postcardOptions();
    QVERIFY(tens.style.tensNumbers && !tens.style.arabicNumbers);
}

void TestReport::envelopesAdjustedApart()
{
    // Each envelope sits in the feed its own way: its adjustment is its own, the card's stays.
    Gui gui(Rows{{"ｱ", "青木 一郎", "100-0001", "東京都千代田区千代田一－一"}});
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    auto* setup = child<PostcardSetup>(&w, "PostcardSetup");
    child<QDoubleSpinBox>(setup, "OffsetX")->setValue(1.5);
    child<QRadioButton>(&w, "Envelopes")->setChecked(true); // 長形3号 first
    QCOMPARE(child<QDoubleSpinBox>(setup, "OffsetX")->value(), 0.0);
    child<QDoubleSpinBox>(setup, "OffsetY")->setValue(-2);
    QCOMPARE(w.printPage().postcardOptions().offset, QPointF(0, -2));
    child<QComboBox>(&w, "EnvelopesKind")->setCurrentIndex(1); // 長形4号: its own again
    QCOMPARE(w.printPage().postcardOptions().offset, QPointF(0, 0));
    child<QRadioButton>(&w, "Postcards")->setChecked(true);
    QCOMPARE(child<QDoubleSpinBox>(setup, "OffsetX")->value(), 1.5);
    QCOMPARE(w.printPage().postcardOptions().offset, QPointF(1.5, 0));
    // The test page of an envelope is the envelope's: its size, its boxes where it has them.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("test.pdf");
    {
        QPdfWriter writer(pdf);
        Postcard::setUpPage(&writer, Postcard::Envelope3);
        Postcard::Options o = PrintSettings::load(Settings(gui.conf.path()), QString(), Postcard::Envelope3);
        o.kind = Postcard::Envelope3;
        QCOMPARE(o.offset, QPointF(0, -2));
        QVERIFY(Postcard::renderTestPage(&writer, o));
    }
    QProcess info;
    info.start("pdfinfo", {pdf});
    QVERIFY(info.waitForFinished(30000));
    const QByteArray said = info.readAllStandardOutput();
    QVERIFY2(said.contains("340 x 666 pts"), said.constData()); // 120 × 235 mm
    // The back: offered with envelopes alone, adjusted apart from the front, and printed one
    // for each envelope chosen.
    auto* back = child<QCheckBox>(&w, "Back");
    QVERIFY(!back->isEnabled());
    child<QRadioButton>(&w, "Envelopes")->setChecked(true);
    child<QComboBox>(&w, "EnvelopesKind")->setCurrentIndex(0);
    QVERIFY(back->isEnabled());
    back->setChecked(true);
    QVERIFY(w.printPage().postcardOptions().back);
    QCOMPARE(w.printPage().postcardOptions().offset, QPointF(0, 0));
    child<QDoubleSpinBox>(setup, "OffsetX")->setValue(3);
    back->setChecked(false);
    QCOMPARE(w.printPage().postcardOptions().offset, QPointF(0, -2));
    back->setChecked(true);
    QCOMPARE(w.printPage().postcardOptions().offset, QPointF(3, 0));
    child<QLineEdit>(&w, "BackDate")->setText(QStringLiteral("令和九年一月"));
    PostcardSetup* s = setup;
    child<QLineEdit>(s, "SenderName")->setText(QStringLiteral("山田 太郎"));
    child<QLineEdit>(s, "SenderAddress")->setText(QStringLiteral("東京都世田谷区桜新町二丁目25番3号"));
    const QString backs = dir.filePath("backs.pdf");
    QVERIFY(w.printPage().savePdf(backs));
    QProcess text;
    text.start("pdftotext", {"-raw", backs, "-"});
    QVERIFY(text.waitForFinished(30000));
    const QString read = QString::fromUtf8(text.readAllStandardOutput()).remove(QRegularExpression("\\s"));
    QVERIFY2(read.contains(QStringLiteral("山田太郎")) && read.contains(QStringLiteral("令和九年一月")) &&
                 !read.contains(QStringLiteral("青木")),
             qPrintable(read));
}

void TestReport::listColumnsAndPostalCodes()
{
    Gui gui(Rows{{"ｱｵｷ", "青木", "１２３４５６７", "東京都", "aoki@example.jp", "", "", "03-1111-2222"},
                 {"ｲﾄｳ", "伊藤", "〒530 0001", "大阪府", "", "", "", ""},
                 {"ｳｴﾀﾞ", "上田", "12345", "京都府", "", "", "", ""}});
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    child<QRadioButton>(&w, "List")->setChecked(true);
    // The user takes E-Mail out and puts the fax in; the choice is kept for the next time.
    auto* columns = child<QToolButton>(&w, "ListColumns");
    QVERIFY(columns->isEnabled());
    columns->menu()->findChild<QAction*>("Field5")->setChecked(false);
    columns->menu()->findChild<QAction*>("Field8")->setChecked(true);
    const QString pdf = gui.book.dir.path() + "/list.pdf";
    QVERIFY(w.printPage().savePdf(pdf));
    QString text;
    for (const Word& word : pdfWords(pdf).value(0))
        text += word.text + " ";
    for (const char* shown : {"〒123-4567", "〒530-0001", "12345", "自宅FAX", "03-1111-2222"})
        QVERIFY2(text.contains(QString::fromUtf8(shown)), shown);
    QVERIFY(!text.contains("aoki@example.jp") && !text.contains("E-Mail"));
    ReportWindow again(gui.book.path, QString(), gui.conf.path());
    QVERIFY(!child<QToolButton>(&again, "ListColumns")->menu()->findChild<QAction*>("Field5")->isChecked());
}

void TestReport::ordersAsChosen()
{
    // Readings in hiragana, katakana and half-width kana, entered in no order.
    Gui gui(Rows{{"ガカ", "五", "300-0000"},
                 {"ｶｷ", "二", "100-0000"},
                 {"かく", "三", "5000000"},
                 {"ｱｲ", "一", "200-0000"},
                 {"ばば", "七", "0600000"},
                 {"ﾊﾅ", "六", "400-0000"},
                 {"あい", "一の二", "9000000"}});
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    auto names = [&] {
        QStringList n;
        for (const Record& r : w.printPage().selectedRecords())
            n << r[Contact::Name];
        return n.join(' ');
    };
    // Dictionary order: あい = ｱｲ (entered first stays first), か before が, は before ば.
    QCOMPARE(names(), QStringLiteral("一 一の二 五 二 三 六 七"));
    QTest::mouseClick(child<QRadioButton>(&w, "ByPostal"), Qt::LeftButton);
    QCOMPARE(names(), QStringLiteral("七 二 一 五 六 三 一の二"));
    QTest::mouseClick(child<QRadioButton>(&w, "ById"), Qt::LeftButton);
    QCOMPARE(names(), QStringLiteral("五 二 三 一 七 六 一の二"));
}

void TestReport::recipientsPickedAndKept()
{
    Gui gui(Rows{{"ｻﾄｳ", "佐藤", "", "", "", "", "", "", "", "", "", "", "", "友人"},
                 {"ｻｲﾄｳ", "斎藤", "", "", "", "", "", "", "", "", "", "", "", "友人"},
                 {"ｽｽﾞｷ", "鈴木", "", "", "", "", "", "", "", "", "", "", "", "友人"},
                 {"ﾀﾅｶ", "田中", "", "", "", "", "", "", "", "", "", "", "", "仕事"},
                 // 追加 with only the key chosen: neither listed nor printed, only counted.
                 {"", "", "", "", "", "", "", "", "", "", "", "", "", "友人"}});
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    w.show();
    // Left out first: 田中, who is not among the 友人 the list will show.
    child<QComboBox>(&w, "Key1")->setEditText("仕事");
    bool picked = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<Recipients*>(QApplication::activeModalWidget());
        QVERIFY(d);
        QTest::mouseClick(child<QPushButton>(d, "None"), Qt::LeftButton);
        d->accept();
    });
    QTest::mouseClick(child<QPushButton>(&w, "Pick"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(&w, "Count")->text(), QStringLiteral("印刷する住所：0 件（1 件を外しています）"));
    child<QComboBox>(&w, "Key1")->setEditText("友人");
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<Recipients*>(QApplication::activeModalWidget());
        QVERIFY(d);
        // A reading typed in hiragana finds the half-width one; "all none" acts on what is found.
        typeText(child<QLineEdit>(d, "Search"), "さ");
        auto* list = child<QListWidget>(d, "List");
        int shown = 0;
        for (int i = 0; i < list->count(); ++i)
            shown += !list->item(i)->isHidden();
        QCOMPARE(shown, 2); // ｻﾄｳ and ｻｲﾄｳ, not ｽｽﾞｷ
        QTest::mouseClick(child<QPushButton>(d, "None"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(d, "Count")->text(), QStringLiteral("1 / 3 件を印刷"));
        QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        picked = true;
    });
    QTest::mouseClick(child<QPushButton>(&w, "Pick"), Qt::LeftButton);
    QVERIFY(picked);
    QCOMPARE(w.printPage().selectedRecords().size(), 1);
    // Kept for the next print, in a window opened later; the key filter still applies on top.
    ReportWindow again(gui.book.path, QString(), gui.conf.path());
    QVERIFY(again.open(&why));
    QCOMPARE(child<QLabel>(&again, "Count")->text(),
             QStringLiteral("印刷する住所：1 件（3 件を外しています、氏名も住所もない 1 件は印刷しません）"));
    QCOMPARE(again.printPage().selectedRecords().value(0)[Contact::Name], QStringLiteral("鈴木"));
}

void TestReport::nengajoMarked()
{
    Gui gui(Rows{{"ｱｵｷ", "青木 一郎", "100-0001", "東京都千代田区千代田一－一"},
                 {"ｲﾄｳ", "伊藤 花子", "530-0001", "大阪府大阪市北区梅田一－一"},
                 {"ｳｴﾀﾞ", "株式会社上田商事", "600-8001", "京都府京都市下京区四条通一－一"},
                 {"ｴﾝﾄﾞｳ", "遠藤 健", "100-0001", "東京都千代田区千代田二－二"}});
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    w.show();
    bool marked = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<Recipients*>(QApplication::activeModalWidget());
        QVERIFY(d);
        auto* list = child<QListWidget>(d, "List");
        // The company is offered 御中 at once.
        QVERIFY2(list->item(2)->text().contains("［御中］"), qPrintable(list->item(2)->text()));
        // 青木 and the company selected together: both sent, each keeping its own honorific; 伊藤
        // has sent us one; 遠藤 is in mourning.
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        QTest::mouseClick(child<QCheckBox>(d, "Sent"), Qt::LeftButton);
        list->clearSelection();
        list->item(1)->setSelected(true);
        QTest::mouseClick(child<QCheckBox>(d, "Received"), Qt::LeftButton);
        child<QComboBox>(d, "RecordHonorific")->setCurrentIndex(4); // 先生
        list->clearSelection();
        list->item(3)->setSelected(true);
        QTest::mouseClick(child<QCheckBox>(d, "Mourning"), Qt::LeftButton);
        // Only those not yet sent (and not in mourning), ticked alone.
        child<QComboBox>(d, "Show")->setCurrentIndex(1);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            if (!list->item(i)->isHidden())
                shown << list->item(i)->text().section(QChar(0x3000), 0, 0);
        QCOMPARE(shown, QStringList{"伊藤 花子（ｲﾄｳ）"});
        QTest::mouseClick(child<QPushButton>(d, "OnlyShown"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(d, "Count")->text(), QStringLiteral("1 / 4 件を印刷"));
        QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        marked = true;
    });
    QTest::mouseClick(child<QPushButton>(&w, "Pick"), Qt::LeftButton);
    QVERIFY(marked);
    QCOMPARE(w.printPage().selectedRecords().size(), 1);
    // Kept in the book, this season's.
    {
        const auto db = Database::open(gui.book.path, QString(), Database::Shared);
        QVERIFY(db);
        const QHash<qint64, PrintMarks::Mark> marks = PrintMarks::load(*db);
        const int year = PrintSettings::season();
        QCOMPARE(marks.value(1), (PrintMarks::Mark{QString(), year, 0, 0}));
        QCOMPARE(marks.value(2), (PrintMarks::Mark{"先生", 0, year, 0}));
        QCOMPARE(marks.value(3), (PrintMarks::Mark{"御中", year, 0, 0}));
        QCOMPARE(marks.value(4), (PrintMarks::Mark{QString(), 0, 0, year}));
    }
    // One sheet of labels mixes the honorifics; nurabe print picks by this season's 年賀状.
    const QString pdf = gui.book.dir.path() + "/labels.pdf";
    const auto print = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", gui.book.dir.path());
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe",
                QStringList{"print", "--book", gui.book.path, "--pdf", pdf, "--kind", "labels12"} + args);
        p.waitForFinished(60000);
        QString text;
        for (const Word& word : pdfWords(pdf).value(0))
            text += word.text;
        return text;
    };
    const QString all = print({});
    QVERIFY2(all.contains("青木一郎様") && all.contains("伊藤花子先生") && all.contains("株式会社上田商事御中"),
             qPrintable(all));
    const QString notSent = print({"--only", "not-sent"});
    QVERIFY2(notSent.contains("伊藤") && !notSent.contains("青木") && !notSent.contains("上田") &&
                 !notSent.contains("遠藤"),
             qPrintable(notSent));
    const QString received = print({"--only", "received"});
    QVERIFY2(received.contains("伊藤") && !received.contains("上田"), qPrintable(received));
    // The 喪中 season: 返礼 to those whose card came unanswered, 寒中見舞い to those in mourning,
    // and 喪中はがき to those one sends to.
    const QString reply = print({"--only", "reply"});
    QVERIFY2(reply.contains("伊藤") && !reply.contains("青木") && !reply.contains("遠藤"), qPrintable(reply));
    const QString mourning = print({"--only", "mourning"});
    QVERIFY2(mourning.contains("遠藤") && !mourning.contains("伊藤") && !mourning.contains("青木"), qPrintable(mourning));
    const QString notice = print({"--only", "mourning-notice"});
    QVERIFY2(notice.contains("青木") && notice.contains("上田") && !notice.contains("伊藤") && !notice.contains("遠藤"),
             qPrintable(notice));
    // The same on the 印刷 page, by the season's choice: 寒中見舞い to 遠藤 alone (and every one
    // of the four again when the choice of whom to print is cleared).
    {
        Settings conf(gui.conf.path()); // the settings are read from their file each time
        QVERIFY(PrintSettings::saveExcluded(conf, {}));
    }
    auto* season = child<QComboBox>(&w, "Season");
    season->setCurrentIndex(int(PrintMarks::Season::Mourning));
    QList<Record> chosen = w.printPage().selectedRecords();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0][Contact::Name], QStringLiteral("遠藤 健"));
    QVERIFY2(child<QLabel>(&w, "Count")->text().contains("この季節のはがきに当たらない 3 件を除きます"),
             qPrintable(child<QLabel>(&w, "Count")->text()));
    season->setCurrentIndex(int(PrintMarks::Season::MourningNotice));
    QCOMPARE(w.printPage().selectedRecords().size(), 2);
    season->setCurrentIndex(int(PrintMarks::Season::All));
}

void TestReport::openFailures_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("exit");
    QTest::newRow("wrong password") << "wrong" << int(ReportProgram::Refused);
    QTest::newRow("missing file") << "missing" << int(ReportProgram::NotFound);
    QTest::newRow("locked file") << "locked" << int(ReportProgram::Locked);
    QTest::newRow("damaged file") << "damaged" << int(ReportProgram::Refused);
}

void TestReport::openFailures()
{
    QFETCH(QString, how);
    QFETCH(int, exit);
    Gui gui(Rows{{"ｱ"}}, "right");
    QString password = "right";
    std::shared_ptr<Database> hold;
    if (how == "wrong")
        password = "Right";
    else if (how == "missing")
        QFile::remove(gui.book.path);
    else if (how == "locked")
        hold = Database::open(gui.book.path, "right", Database::Exclusive);
    else if (how == "damaged")
        QFile(gui.book.path).resize(1000);
    QCOMPARE(ReportProgram::run(*qApp, gui.app.APP_PATH, password), exit);
    QCOMPARE(MsgBox::shown().size(), 1);
    const Message m = MsgBox::shown()[0];
    QCOMPARE(m.text, ReportProgram::messageFor(ReportProgram::Exit(exit), gui.book.path).text);
    QVERIFY(!m.text.contains(password));
}

void TestReport::passwordHiddenFromProcessList()
{
    Gui gui(Rows{{"ｱ"}}, "ひみつ pass");
    const QString exe = gui.app.APP_PATH + "/NURABERP.exe";
    QVERIFY(QFile::copy(qEnvironmentVariable("NURABE_APP_DIR") + "/NURABERP.exe", exe));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(exe, {"ひみつ pass"});
    QVERIFY(p.waitForStarted());
    QTest::qWait(1500);                     // past start-up: the window is open on the address book
    QCOMPARE(p.state(), QProcess::Running); // it opened with the password
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QByteArray listed = cmdline.readAll();
    QVERIFY(listed.contains("NURABERP.exe"));
    QVERIFY(!listed.contains("pass") && !listed.contains(QString("ひみつ").toUtf8()));
    // While it runs it holds the address book, so a password change cannot take it.
    QVERIFY(!Database::open(gui.book.path, "ひみつ pass", Database::Exclusive));
    p.kill();
    p.waitForFinished();
}

void TestReport::savesPdfFromWindow()
{
    Gui gui(Rows{{"ｱｵｷ", "青木", "100-0001", "東京都", "", "", "", "", "", "", "", "", "", "友人", "普通"},
                 {"ｲﾄｳ", "伊藤", "530-0001", "大阪府", "", "", "", "", "", "", "", "", "", "仕事"}});
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    child<QComboBox>(&w, "Key1")->setEditText("友人");
    QCOMPARE(child<QLabel>(&w, "Count")->text(), QStringLiteral("印刷する住所：1 件"));
    const QString pdf = gui.book.dir.path() + "/cards.pdf";
    QVERIFY(w.printPage().savePdf(pdf));
    const auto pages = pdfWords(pdf);
    QCOMPARE(pages.size(), 1);
    child<QComboBox>(&w, "Key1")->setEditText("");
    child<QRadioButton>(&w, "List")->setChecked(true);
    QVERIFY(w.printPage().savePdf(pdf));
    QString text;
    for (const Word& word : pdfWords(pdf).value(0))
        text += word.text;
    QVERIFY(text.contains("青木") && text.contains("伊藤"));
    QVERIFY(text.indexOf("ｱｵｷ") < text.indexOf("ｲﾄｳ"));
}

void TestReport::exportsFromWindow()
{
    Gui gui(Rows{{"ｱｵｷ", "青木 一", "", "", "", "", "", "", "", "", "", "", "", "友人", "普通"},
                 {"ｲﾄｳ", "伊藤 😀", "", "", "", "", "", "", "", "", "", "", "", "仕事"}});
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    child<QComboBox>(&w, "Key1")->setEditText("友人"); // the 印刷 page's selection goes out
    auto* page = child<ExportPage>(&w, "ExportPage");
    const QString vcf = gui.book.dir.path() + "/out.vcf";
    QCOMPARE(page->exportTo(vcf).records, 1);
    QCOMPARE(modeOf(vcf), 0600u);
    QCOMPARE(Exchange::read([&] {
                 QFile f(vcf);
                 f.open(QIODevice::ReadOnly);
                 return f.readAll();
             }())
                 .contacts.size(),
             1);
    // Shift_JIS that cannot hold an emoji: asked, and "no" writes nothing, "yes" writes UTF-8.
    child<QComboBox>(&w, "Key1")->setEditText(QString());
    auto* format = child<QComboBox>(page, "Format");
    auto* note = child<QLabel>(page, "CsvNote"); // what a spreadsheet makes of a value: CSVs only
    QVERIFY(note->isHidden());
    format->setCurrentIndex(format->findData(int(Exchange::OurCsvCp932)));
    QVERIFY(!note->isHidden());
    const QString csv = gui.book.dir.path() + "/out.csv";
    MsgBox::shown().clear();
    gui.answers << Message::AnsNo;
    QCOMPARE(page->exportTo(csv).kind, BookExchange::ExportOutcome::Refused);
    QVERIFY(!QFileInfo::exists(csv));
    QVERIFY(MsgBox::shown().last().text.contains("「氏名」"));
    gui.answers << Message::AnsYes << Message::AnsOk;
    QCOMPARE(page->exportTo(csv).kind, BookExchange::ExportOutcome::Exported);
    QVERIFY(MsgBox::shown().last().text.endsWith(csv)); // where it went, said
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith("\xEF\xBB\xBF"));
}

void TestReport::importsFromWindow()
{
    Gui gui(Rows{{"ﾒｸﾞﾛ ｼﾞﾛｳ", "目黒 次郎", "", "東京都目黒区上目黒１－２－３"}});
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    auto* page = child<ImportPage>(&w, "ImportPage");
    QVERIFY(page->load(qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/data/apple-3.0.vcf"));
    QVERIFY(shownText(child<QLabel>(page, "Summary")).contains("vCard 3.0"));
    QCOMPARE(child<QTableWidget>(page, "Preview")->rowCount(), 1);
    auto* extras = child<QTableWidget>(page, "Extras");
    QCOMPARE(extras->rowCount(), 3);                                  // a second e-mail, a birthday, a note
    QCOMPARE(child<QTableWidget>(page, "LookAlikes")->rowCount(), 1); // the same name and address
    // Each side named, so the user can tell whether they are the same person.
    QCOMPARE(child<QTableWidget>(page, "LookAlikes")->item(0, 1)->text(),
             QStringLiteral("1 件目　目黒 次郎（東京都目黒区上目黒１－２－３）"));
    QCOMPARE(child<QTableWidget>(page, "LookAlikes")->item(0, 2)->text(),
             QStringLiteral("ID 1　目黒 次郎（東京都目黒区上目黒１－２－３）"));
    // The birthday goes into 予備２; the look-alike is left out as the preview proposes.
    for (int r = 0; r < extras->rowCount(); ++r)
        if (extras->item(r, 0)->text() == "誕生日")
            qobject_cast<QComboBox*>(extras->cellWidget(r, 2))->setCurrentIndex(2);
    QCOMPARE(page->importNow().added, 0);
    QCOMPARE(gui.book.rows().size(), 1);
    qobject_cast<QCheckBox*>(child<QTableWidget>(page, "LookAlikes")->cellWidget(0, 0))->setChecked(true);
    QCOMPARE(page->importNow().added, 1);
    QCOMPARE(gui.book.row(2)[12], QStringLiteral("1980-04-01"));
    QCOMPARE(gui.book.row(2)[1], QStringLiteral("ﾒｸﾞﾛ ｼﾞﾛｳ")); // as ｼﾒｲ is typed
    // Bad input: said, nothing added.
    const QString bad = gui.book.dir.path() + "/bad.csv";
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\"unterminated,quote\n");
    f.close();
    QVERIFY(!page->load(bad));
    QVERIFY(!child<QPushButton>(page, "Import")->isEnabled());
    QCOMPARE(gui.book.rows().size(), 2);
}

void TestReport::duplicatesMergedFromWindow()
{
    // Two records of one person (the same reading and home number), typed at different times.
    Gui gui(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田1-1", "", "03-1111-1111"},
                 {"ﾔﾏﾀﾞ ﾀﾛｳ", "山田太郎", "", "大阪府大阪市北区梅田1-1", "taro@example.jp", "03-1111-1111"},
                 {"ｻﾄｳ ﾊﾅｺ", "佐藤 花子", "", "東京都", "", "03-9999-9999"}});
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    auto* page = child<ImportPage>(&w, "ImportPage");
    bool ran = false;
    QStringList afterMerge;
    QTimer::singleShot(0, [&] {
        auto* d = page->findChild<DuplicatesDialog*>();
        QVERIFY(d);
        QCOMPARE(d->groupCount(), 1);
        QCOMPARE(child<QTreeWidget>(d, "Groups")->topLevelItem(0)->childCount(), 2);
        // Shown side by side: the kept record's values chosen, or the other's where it has none.
        QVERIFY(child<QRadioButton>(d, "Field4Side1")->isChecked()); // e-mail
        QVERIFY(child<QRadioButton>(d, "Field2Side0")->isChecked()); // postal code
        // A radio button is clicked where a user clicks it: on its mark.
        const auto choose = [d](const char* name) {
            auto* r = child<QRadioButton>(d, name);
            QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
        };
        choose("Field3Side1"); // the other's address
        child<QCheckBox>(d, "Leftovers")->setChecked(true);
        // Changed elsewhere meanwhile: refused, nothing changed, the groups read again.
        sqlite3* db = gui.book.connect();
        sqlite3_exec(db, "UPDATE 個人住所録 SET 予備２ = 'よそで' WHERE 個人住所録ID = 2", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QTest::mouseClick(child<QPushButton>(d, "Merge"), Qt::LeftButton);
        QVERIFY(MsgBox::shown().last().text.contains("ほかで変更"));
        QCOMPARE(gui.book.rows().size(), 3);
        choose("Field3Side1");
        child<QCheckBox>(d, "Leftovers")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(d, "Merge"), Qt::LeftButton);
        QVERIFY(MsgBox::shown().last().text.contains("統合しました"));
        QCOMPARE(d->groupCount(), 0);
        // No pair shown any more: the headings name none, the merged values are gone (looked at
        // once the dialog is closed).
        auto* fields = child<QTableWidget>(d, "Fields");
        afterMerge = {fields->horizontalHeaderItem(1)->text(), fields->horizontalHeaderItem(2)->text(),
                      child<QRadioButton>(d, "Field4Side0")->text()};
        QTest::mouseClick(child<QPushButton>(d, "Close"), Qt::LeftButton);
        ran = true;
    });
    QTest::mouseClick(child<QPushButton>(page, "FindDuplicates"), Qt::LeftButton);
    QVERIFY(ran);
    QCOMPARE(afterMerge, (QStringList{"残す記録", "消す記録", QString()}));
    const Rows rows = gui.book.rows();
    QCOMPARE(rows.size(), 2);
    const QStringList kept = gui.book.row(1);
    QCOMPARE(kept[2], QStringLiteral("山田 太郎"));
    QCOMPARE(kept[3], QStringLiteral("100-0001"));
    QCOMPARE(kept[4], QStringLiteral("大阪府大阪市北区梅田1-1"));
    QCOMPARE(kept[5], QStringLiteral("taro@example.jp"));
    // What was not taken from the other record, named, in the spare fields.
    QCOMPARE(kept[11], QStringLiteral("氏名：山田太郎"));
    QCOMPARE(kept[12], QStringLiteral("よそで")); // the kept record had none
}

void TestReport::longTextsBreakBetweenPhrases()
{
    // Wrapped at every width from 6 to 30 characters, a message breaks only between phrases: no
    // line begins with 「か？」 or a closing mark, and no word or file name is cut in two.
    const QString text = QStringLiteral("以前の形式の住所録 NDATA-jet.mdb を新しい形式に変換します。"
                                        "パスワードを入力してください。よろしいですか？");
    const QString kept = Phrases::keptTogether(text);
    QCOMPARE(QString(kept).remove(QChar(0x2060)), text);
    const QFontMetricsF fm(QApplication::font());
    const qreal em = fm.horizontalAdvance(QChar(0x3042));
    for (int chars = 6; chars <= 30; ++chars) {
        QTextLayout layout(kept, QApplication::font());
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(wrap);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(em * chars);
            lines << kept.mid(line.textStart(), line.textLength()).remove(QChar(0x2060)).trimmed();
        }
        layout.endLayout();
        QCOMPARE(lines.join(QString()).remove(' '), QString(text).remove(' '));
        for (const QString& l : lines.mid(1)) {
            QVERIFY2(!l.startsWith(QStringLiteral("か？")) && !l.startsWith(QChar(0x3002)) && !l.startsWith(u'？'),
                     qPrintable(QString::number(chars) + ": " + lines.join('|')));
        }
        for (const QString& whole : {QStringLiteral("NDATA-jet.mdb"), QStringLiteral("パスワード"),
                                     QStringLiteral("よろしいですか？")})
            QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(whole); }),
                     qPrintable(QString::number(chars) + ": " + lines.join('|')));
    }
}

void TestReport::dialogsFitTheScreen_data()
{
    QTest::addColumn<qreal>("scale");
    for (const qreal points : {9.0, 14.0, 18.0})
        QTest::newRow(qPrintable(QStringLiteral("%1 pt").arg(points))) << points / 9;
}

void TestReport::dialogsFitTheScreen()
{
    // The report program's window and dialogs open no larger than the screen they open on (a
    // laptop's, 1280 × 800), whatever the desktop's font: every button of theirs can be reached,
    // and the 印刷 page scrolls down, never sideways, with no box cut short.
    QFETCH(qreal, scale);
    GuiProgram::useFontScale(scale);
    auto restore = qScopeGuard([] { GuiProgram::useFontScale(1); });
    Gui gui(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田1-1", "", "03-1111-1111"},
                 {"ﾔﾏﾀﾞ ﾀﾛｳ", "山田太郎", "", "大阪府大阪市北区梅田1-1", "", "03-1111-1111"}});
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1280, 800));
    {
        ReportWindow w(gui.book.path, QString(), gui.conf.path());
        Database::Failure why;
        QVERIFY(w.open(&why));
        w.placeOn(QGuiApplication::primaryScreen()); // as the program places it
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect room = w.screen()->availableGeometry();
        QVERIFY2(room.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2").arg(w.frameGeometry().width()).arg(w.frameGeometry().height())));
        auto* tabs = w.findChild<QTabWidget*>();
        QVERIFY(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            for (const QScrollArea* area : tabs->currentWidget()->findChildren<QScrollArea*>())
                QVERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(tabs->tabText(i)));
            // What stays in view below the scrolling choices (the 印刷 page's buttons) is on the
            // screen; what scrolls is reached by scrolling.
            const auto scrolls = [](const QWidget* b) {
                for (const QWidget* p = b->parentWidget(); p; p = p->parentWidget())
                    if (qobject_cast<const QScrollArea*>(p))
                        return true;
                return false;
            };
            for (const QPushButton* b : tabs->currentWidget()->findChildren<QPushButton*>())
                if (b->isVisibleTo(tabs->currentWidget()) && !scrolls(b))
                    QVERIFY2(room.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())), qPrintable(b->text()));
        }
        // Nothing on the 印刷 page narrower than it needs.
        for (const QWidget* c : child<QWidget>(&w, "PostcardSetup")->findChildren<QWidget*>())
            if (c->isVisibleTo(&w) && (qobject_cast<const QLineEdit*>(c) || qobject_cast<const QAbstractSpinBox*>(c) ||
                                       qobject_cast<const QAbstractButton*>(c)))
                QVERIFY2(c->width() >= c->minimumSizeHint().width(),
                         qPrintable(QStringLiteral("%1: %2 of %3")
                                        .arg(c->objectName())
                                        .arg(c->width())
                                        .arg(c->minimumSizeHint().width())));
    }
    const Record one = Record::fromRow({"1", "ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田1-1"});
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<DuplicatesDialog>(gui.book.path, QString()));
    dialogs.push_back(std::make_unique<Recipients>(QList<Record>{one}, QSet<qint64>{}));
    dialogs.push_back(std::make_unique<AddresseeDialog>("山田 太郎", Addressee::Details{}));
    for (const auto& d : dialogs) {
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        const QRect room = d->screen()->availableGeometry();
        QVERIFY2(room.contains(d->frameGeometry()), qPrintable(QStringLiteral("%1 %2x%3 on %4x%5")
                                                                   .arg(d->metaObject()->className())
                                                                   .arg(d->frameGeometry().width())
                                                                   .arg(d->frameGeometry().height())
                                                                   .arg(room.width())
                                                                   .arg(room.height())));
        for (const QPushButton* b : d->findChildren<QPushButton*>())
            if (b->isVisible())
                QVERIFY2(room.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())), qPrintable(b->text()));
        d->hide();
    }
}

void TestReport::importFillsPostalCodes()
{
    Gui gui;
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    auto* page = child<ImportPage>(&w, "ImportPage");
    // Without the data the choice is there, unticked and greyed, saying why.
    auto* fill = child<QCheckBox>(page, "FillPostal");
    page->setPostalData(gui.book.dir.path() + "/none.db");
    QVERIFY(!fill->isEnabled() && !fill->isChecked());
    QVERIFY(fill->text().contains("ありません"));
    page->setPostalData(installPostalData(gui.book.dir.path()));
    QVERIFY(fill->isEnabled() && fill->isChecked());
    const QString file = gui.book.dir.path() + "/cards.vcf";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:一\r\nADR:;;東京都世田谷区桜新町2-25-3;;;;\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:二\r\nADR:;;Berlin;;;;\r\nEND:VCARD\r\n");
    f.close();
    QVERIFY(page->load(file));
    QCOMPARE(page->importNow().added, 2);
    QVERIFY(MsgBox::shown().last().text.contains("郵便番号を住所から入れたもの 1 件"));
    QCOMPARE(gui.book.row(1)[3], QStringLiteral("154-0015"));
    QCOMPARE(gui.book.row(2)[3], QString());
}

void TestReport::importedAddresseeDetailsEdited()
{
    // 宛名職人's list brought in with its company and household; then 宛名の詳細… of a row of
    // the results, changed and kept on OK. Before the import the button does nothing.
    Gui gui;
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    auto* page = child<ImportPage>(&w, "ImportPage");
    QVERIFY(page->load(qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/data/postcard/atena.csv"));
    auto* preview = child<QTableWidget>(page, "Preview");
    auto* details = child<QPushButton>(page, "Details");
    preview->setCurrentCell(1, 0);
    QVERIFY(!details->isEnabled());
    QCOMPARE(page->importNow().added, 3);
    preview->setCurrentCell(0, 0);
    preview->setCurrentCell(1, 0);
    QVERIFY(details->isEnabled());
    bool done = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<AddresseeDialog*>(QApplication::activeModalWidget());
        QVERIFY(d);
        QCOMPARE(child<QLineEdit>(d, "Company")->text(), QStringLiteral("株式会社テスト商事"));
        child<QLineEdit>(d, "Title")->setText(QStringLiteral("常務取締役"));
        d->accept();
        done = true;
    });
    QTest::mouseClick(details, Qt::LeftButton);
    QVERIFY(done);
    const auto db = Database::open(gui.book.path, QString(), Database::Shared);
    const QHash<qint64, Addressee::Details> kept = Addressee::load(*db);
    QCOMPARE(kept.value(2).title, QStringLiteral("常務取締役"));
    QCOMPARE(kept.value(2).departments, (QStringList{"営業本部", "第一営業部"}));
    QCOMPARE(kept.value(1).household.size(), 3);
}

void TestReport::readingsGuessedOnImportAndForTheBook()
{
    // A list without readings (as Google's and most postcard lists are): each one suggested in
    // the preview, and taken on 取り込む unless the box is cleared. A reading the file has stays.
    Gui gui(Rows{{"", "菅原 孝"}, {"ｲﾄｳ", "伊藤 誠"}, {"", "John Smith"}});
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    auto* page = child<ImportPage>(&w, "ImportPage");
    const QString file = gui.book.dir.path() + "/list.csv";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("氏名,シメイ,郵便番号,住所\r\n山田 太郎,,100-0001,東京都千代田区千代田1-1\r\n"
            "佐藤 花子,ｻﾄｳ ﾊﾅｺ,100-0001,東京都千代田区千代田1-2\r\n株式会社京都河原町商事,,,\r\n");
    f.close();
    QVERIFY(page->load(file));
    auto* preview = child<QTableWidget>(page, "Preview");
    QCOMPARE(preview->horizontalHeaderItem(1)->text(), QStringLiteral("読み（推定）"));
    QCOMPARE(preview->horizontalHeaderItem(2)->text(), QStringLiteral("氏名"));
    const QStringList guesses{preview->item(0, 1)->text(), preview->item(1, 1)->text(), preview->item(2, 1)->text()};
    QCOMPARE(guesses, (QStringList{"ﾔﾏﾀﾞ ﾀﾛｳ", "", "ｷｮｳﾄｶﾜﾗﾏﾁｼｮｳｼﾞ"}));
    QCOMPARE(preview->item(0, 2)->text(), QStringLiteral("山田 太郎"));
    QVERIFY(child<QCheckBox>(page, "GuessReadings")->isChecked());
    QCOMPARE(page->importNow().added, 3);
    QVERIFY(MsgBox::shown().last().text.contains("読みを推定して入れたもの 2 件"));
    QCOMPARE(gui.book.row(4)[1], QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ"));
    QCOMPARE(gui.book.row(5)[1], QStringLiteral("ｻﾄｳ ﾊﾅｺ"));
    QCOMPARE(gui.book.row(6)[1], QStringLiteral("ｷｮｳﾄｶﾜﾗﾏﾁｼｮｳｼﾞ"));
    child<QCheckBox>(page, "GuessReadings")->setChecked(false);
    QCOMPARE(page->importNow().added, 3);
    QCOMPARE(gui.book.row(7)[1], QString());
    // For the book: asked first with what will go in, then written where ｼﾒｲ is empty.
    gui.answers << Message::AnsNo;
    QTest::mouseClick(child<QPushButton>(page, "FillReadings"), Qt::LeftButton);
    const QString asked = MsgBox::shown().last().text;
    QVERIFY2(asked.contains("ｼﾒｲのない住所 4 件のうち 3 件") && asked.contains("菅原 孝 → ｽｶﾞﾜﾗ ﾀｶｼ") &&
                 asked.contains("推定できない 1 件"),
             qPrintable(asked));
    QCOMPARE(gui.book.row(1)[1], QString());
    gui.answers << Message::AnsYes << Message::AnsOk;
    QTest::mouseClick(child<QPushButton>(page, "FillReadings"), Qt::LeftButton);
    QVERIFY(MsgBox::shown().last().text.contains("3 件に読みを入れました"));
    QCOMPARE(gui.book.row(1)[1], QStringLiteral("ｽｶﾞﾜﾗ ﾀｶｼ"));
    QCOMPARE(gui.book.row(2)[1], QStringLiteral("ｲﾄｳ"));
    QCOMPARE(gui.book.row(3)[1], QString());
    QCOMPARE(gui.book.row(7)[1], QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ"));
}

void TestReport::postalCodesCheckedBeforePrinting()
{
    Gui gui(Rows{{"ﾔﾏﾀﾞ", "山田 太郎", "100-0001", "東京都千代田区千代田1-1"},
                 {"ｽｽﾞｷ", "鈴木 一郎", "100-0002", "東京都千代田区千代田1-1"},
                 {"ｻﾄｳ", "佐藤 花子", "10000", "東京都千代田区千代田1-1"},
                 {"ﾀﾅｶ", "田中 次郎", "", "東京都千代田区千代田1-1"},
                 {}});
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    auto* count = child<QLabel>(&w, "PostalNote");
    auto* list = child<QPushButton>(&w, "PostalProblems");
    w.printPage().setPostalData(gui.book.dir.path() + "/none.db");
    QVERIFY(shownText(count).contains("確かめていません"));
    QVERIFY(!list->isEnabled());
    w.printPage().setPostalData(installPostalData(gui.book.dir.path()));
    QVERIFY2(shownText(count).contains("郵便番号を確かめたい住所：3 件"), qPrintable(shownText(count)));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MsgBox::shown().clear();
    QTest::mouseClick(list, Qt::LeftButton);
    QCOMPARE(MsgBox::shown().size(), 1);
    const QString shown = MsgBox::shown().last().text;
    for (const char* line : {"ID 2  鈴木 一郎  〒100-0002", "〒と住所が合いません", "ID 3", "７桁ではありません",
                             "ID 4", "郵便番号がありません"})
        QVERIFY2(shown.contains(QString::fromUtf8(line)), line);
    QVERIFY(!shown.contains("ID 1") && !shown.contains("ID 5"));
    // Named before a postcard is wasted; "no" prints nothing.
    gui.answers << Message::AnsNo;
    QVERIFY(!w.printPage().confirmFits(w.printPage().selectedRecords(), w.printPage().postcardOptions()));
    QVERIFY(MsgBox::shown().last().text.contains("郵便番号を確かめてください"));
    QVERIFY(MsgBox::shown().last().defaultNo);
    // Left out of the print, they are not asked about.
    Settings settings(gui.conf.path());
    QVERIFY(PrintSettings::saveExcluded(settings, QSet<qint64>{2, 3, 4}));
    const int before = int(MsgBox::shown().size());
    QVERIFY(w.printPage().confirmFits(w.printPage().selectedRecords(), w.printPage().postcardOptions()));
    QCOMPARE(int(MsgBox::shown().size()), before);
}

void TestReport::helpTopicPerPage()
{
    Gui gui;
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    QVERIFY(w.open(&why));
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* tabs = child<QTabWidget>(&w, "Pages");
    for (int page : {0, 1, 2, 3}) {
        tabs->setCurrentIndex(page);
        QTest::keyClick(tabs->currentWidget(), Qt::Key_F1);
        QCOMPARE(Help::topicShown(), 30 + page);
        Help::quit();
    }
}

void TestReport::startsOnItsOwn()
{
    // Started from the desktop, with no password handed over: it asks for the book's.
    Gui gui(Rows{{"ｱ"}}, "ひみつ");
    QTimer::singleShot(0, [] {
        Form* prompt = Form::find("DB_PASWARD");
        if (!prompt)
            return;
        typeText(child<QLineEdit>(prompt, "Text1"), "違う");
        QTest::keyClick(child<QLineEdit>(prompt, "Text1"), Qt::Key_Return);
        child<QLineEdit>(prompt, "Text1")->clear();
        typeText(child<QLineEdit>(prompt, "Text1"), "ひみつ");
        QTest::keyClick(child<QLineEdit>(prompt, "Text1"), Qt::Key_Return);
    });
    // Once the window is up, closing it ends the program.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ReportWindow*>(w) && w->isVisible())
                w->close();
    });
    closer.start(50);
    QCOMPARE(ReportProgram::run(*qApp, gui.app.APP_PATH, std::nullopt), 0);
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].text, QStringLiteral("パスワードが違います。"));
}

void TestReport::takesPasswordFromPipe()
{
    // The real report program, started as 印刷 starts it: the password on its standard input.
    Gui gui(Rows{{"ｱ"}}, "ひみつ pass");
    QVERIFY(QFile::copy(qEnvironmentVariable("NURABE_APP_DIR") + "/NURABERP.exe", gui.app.APP_PATH + "/NURABERP.exe"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    REPORT_RUN(gui.app, nullptr);
    QVERIFY(MsgBox::shown().isEmpty());
    // Started detached, it is found by its executable; once it has opened the book with the
    // password, it holds the book's lock file, which is looked at without taking it.
    const QString exe = QFileInfo(gui.app.APP_PATH + "/NURABERP.exe").canonicalFilePath();
    const QString lock = QFileInfo(gui.book.path + ".lock").absoluteFilePath();
    int pid = 0;
    const bool holds = QTest::qWaitFor(
        [&] {
            for (const QString& p : QDir("/proc").entryList(QDir::Dirs))
                if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(p)).symLinkTarget() == exe)
                    pid = p.toInt();
            if (!pid)
                return false;
            const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
            for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
                if (QFileInfo(fds.filePath(fd)).symLinkTarget() == lock)
                    return true;
            return false;
        },
        10000);
    if (pid)
        ::kill(pid, SIGKILL);
    QVERIFY(holds);
}

void TestReport::fileDialogsOpenWhereTheUserWas()
{
    // Started from the menu, the program's working folder is /: the save dialog opened there. It
    // opens in the documents folder (home when there is none), then where the user saved last,
    // at the next start too.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent("/");
    struct Restore {
        QByteArray home, config;
        QString cwd;
        ~Restore()
        {
            qputenv("HOME", home);
            config.isEmpty() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
            QDir::setCurrent(cwd);
        }
    } restore{oldHome, oldConfig, oldCwd};
    Gui gui(Rows{{"ｱｵｷ", "青木"}});
    // Each dialog: where it opened; then the file given, or cancelled.
    QStringList opened;
    const auto answerWith = [&opened](const QString& file) {
        QTimer::singleShot(0, [&opened, file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            opened << dialog->directory().absolutePath();
            if (file.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(file);
                static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own, which takes the name
            }
        });
    };
    const auto exportOnce = [&](const QString& file) {
        ReportWindow w(gui.book.path, QString(), gui.conf.path());
        Database::Failure why;
        QVERIFY(w.open(&why));
        answerWith(file);
        QTest::mouseClick(child<QPushButton>(&w, "Export"), Qt::LeftButton);
    };
    exportOnce({});
    QDir(home.path()).mkpath("Documents");
    exportOnce({});
    QDir(home.path()).mkpath("年賀状/2027");
    exportOnce(home.path() + "/年賀状/2027/住所録.vcf");
    exportOnce({});
    QCOMPARE(opened, QStringList({home.path(), home.path() + "/Documents", home.path() + "/Documents",
                                  home.path() + "/年賀状/2027"}));
    QVERIFY(QFile::exists(home.path() + "/年賀状/2027/住所録.vcf"));
}

// The screen of a laptop, 1280 × 800, with frames round its windows: the windows here are sized
// for the screen they open on.
int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const QString config = dir.filePath("screen.json");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(R"({"windowFrameMargins": true, "screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280,
                   "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 1;
    f.close();
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestReport t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_report.moc"
