#include "GuiFixture.h"
#include "PdfWords.h"
#include "PostalFixture.h"

#include "base/Settings.h"
#include "model/Corporate.h"
#include "postal/PostalData.h"
#include "print/AddressLayout.h"
#include "print/AddressList.h"
#include "print/Postcard.h"
#include "print/PrintJob.h"
#include "print/PrintSettings.h"
#include "print/Sheets.h"
#include "print/Vertical.h"
#include "report/AddresseeDialog.h"
#include "report/DuplicatesDialog.h"
#include "report/ExportPage.h"
#include "report/ImportPage.h"
#include "report/PostcardSetup.h"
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
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>

namespace {

Record record(const QString& reading, const QString& name, const QString& postal, const QString& address)
{
    return Record::fromRow({"1", reading, name, postal, address});
}

// One postcard with its postal-code boxes drawn, as a PDF.
bool boxedCard(const QString& pdf, const Record& rec)
{
    QPdfWriter w(pdf);
    w.setResolution(600);
    Postcard::setUpPage(&w);
    Postcard::Options boxed;
    boxed.drawBoxes = true;
    return Postcard::render(&w, {rec}, boxed);
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Gui::setUpOnce(); }
    void fileDialogsOpenWhereTheUserWas();
    void verticalForms_data();
    void verticalForms();
    void postcard_data();
    void postalBoxesOnlyForSevenDigits();
    void anotherColumnBeforeSmallerType_data();
    void anotherColumnBeforeSmallerType();
    void handWrittenSettingsRead();
    void companiesGetOnchuu_data();
    void companiesGetOnchuu();
    void postcard();
    void envelopesAdjustedApart();
    void numbersWithTens_data();
    void numbersWithTens();
    void listPaginates();
    void wrapsAcrossAtGoodPlaces_data();
    void wrapsAcrossAtGoodPlaces();
    void listColumnsAndPostalCodes();
    void ordersAsChosen();
    void recipientsPickedAndKept();
    void postcardTypesetting_data();
    void postcardTypesetting();
    void postcardTooLongIsTold();
    void digitsClearOfTheirBoxes();
    void senderFitsWithItsBuilding();
    void houseNumbersStayWhole_data();
    void houseNumbersStayWhole();
    void columnsBreakWell_data();
    void columnsBreakWell();
    void buildingStartsPastTheFloor();
    void businessAndHousehold();
    void householdBesideItsName_data();
    void householdBesideItsName();
    void addresseeDetailsEdited();
    void placeNamesStayWhole_data();
    void placeNamesStayWhole();
    void sidewaysWordsFillTheirCells();
    void latinAddressAcross();
    void labelsOfTheUsersSize();
    void postcardOffsetMovesEverything();
    void postcardChoicesKept();
    void nengajoMarked();
    void printsFromCommandLine_data();
    void printsFromCommandLine();
    void openFailures_data();
    void openFailures();
    void passwordHiddenFromProcessList();
    void savesPdfFromWindow();
    void exportsFromWindow();
    void importsFromWindow();
    void duplicatesMergedFromWindow();
    void importFillsPostalCodes();
    void importedAddresseeDetailsEdited();
    void postalCodesCheckedBeforePrinting();
    void helpTopicPerPage();
    void startsOnItsOwn();
    void takesPasswordFromPipe();
};

void TestReport::verticalForms_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("digits") << "1-2-3"
                            << "一－二－三";
    QTest::newRow("full-width digits") << "１２０"
                                       << "一二〇";
    QTest::newRow("latin") << "Abc Bldg."
                           << "Ａｂｃ　Ｂｌｄｇ．";
    QTest::newRow("half-width katakana") << "ﾔﾏﾀﾞ ﾀﾛｳ"
                                         << "ヤマダ　タロウ";
    QTest::newRow("kanji stay") << "東京都千代田区"
                                << "東京都千代田区";
}

void TestReport::verticalForms()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(Vertical::convert(in), out);
    QVERIFY(Vertical::isRotated(QChar(0x30FC)) && Vertical::isRotated(QChar(0xFF08)) &&
            !Vertical::isRotated(QChar(0x4E00)));
}

void TestReport::postcard_data()
{
    QTest::addColumn<QString>("postal");
    QTest::addColumn<QString>("address");
    QTest::newRow("short") << "100-0001"
                           << "東京都千代田区千代田1-1";
    QTest::newRow("long, two columns")
        << "５３０－０００１"
        << "大阪府大阪市北区梅田三丁目一番三号　大阪ステーションシティノースゲートビルディング二十七階";
}

void TestReport::anotherColumnBeforeSmallerType_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<qreal>("length"); // mm, the first column's
    QTest::addColumn<int>("maxColumns");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<qreal>("em"); // mm, at least
    // Two columns at 4.2 mm, the building and its room run on after the house number.
    QTest::newRow("building and room")
        << "東京都世田谷区桜新町二丁目二五番三号　コーポ桜新町第二レジデンス二〇一号室" << 80.0 << 4
        << "東京都世田谷区桜新町二丁目｜二五番三号｜コーポ桜新町第二レジデンス｜二〇一号室" << 5.6;
    // Where a fourth column is not to be had, never 号｜室.
    QTest::newRow("three columns at most")
        << "東京都世田谷区桜新町二丁目二五番三号　コーポ桜新町第二レジデンス二〇一号室" << 80.0 << 3
        << "東京都世田谷区桜新町二丁目二五番三号｜コーポ桜新町第二レジデンス｜二〇一号室" << 4.0;
    QTest::newRow("a long town") << "京都府京都市中京区河原町通三条上る下丸屋町四〇三番地" << 60.0 << 4
                                 << "京都府京都市中京区｜河原町通三条上る下丸屋町｜四〇三番地" << 4.6;
}

void TestReport::anotherColumnBeforeSmallerType()
{
    QFETCH(QString, address);
    QFETCH(qreal, length);
    QFETCH(int, maxColumns);
    QFETCH(QString, columns);
    QFETCH(qreal, em);
    AddressLayout::Area area;
    area.length = length;
    area.indent = 1;
    area.maxEm = 5.6;
    area.maxColumns = maxColumns;
    QTemporaryDir dir;
    PostalData data(installPostalData(dir.path()));
    AddressLayout::markPlace(area, address, &data);
    const AddressLayout::Result r = AddressLayout::layOut(address, Vertical::Style(), QFont("ＭＳ 明朝"), area);
    QStringList set;
    for (const auto& c : r.columns)
        set << Vertical::text(c);
    QCOMPARE(set.join("｜"), columns);
    QVERIFY2(r.em >= em - 1e-9, qPrintable(QString::number(r.em)));
}

void TestReport::postalBoxesOnlyForSevenDigits()
{
    // A code of six digits went into boxes 1 to 6, where a postman reads another code.
    QTemporaryDir dir;
    const QString pdf = dir.path() + "/card.pdf";
    QVERIFY(boxedCard(pdf, record("ｼｽﾞｵｶ", "静岡 一郎", "427000", "静岡県島田市本通1-1")));
    const auto pages = pdfWords(pdf);
    QCOMPARE(pages.size(), 1);
    for (int i = 0; i < 7; ++i)
        for (const Word& word : pages[0])
            QVERIFY2(!mmToPt(Postcard::digitBox(i)).intersects(word.box), qPrintable(word.text));
    QCOMPARE(PostalData::describe(PostalData::NotSevenDigits),
             QStringLiteral("郵便番号が７桁ではありません（枠は空けて印刷します）"));
}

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

void TestReport::companiesGetOnchuu_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chosen"); // the honorific chosen for all
    QTest::addColumn<QString>("written");
    QTest::newRow("a company") << "株式会社山本商事"
                               << "様"
                               << "御中";
    QTest::newRow("its department") << "株式会社山本商事 総務部"
                                    << "様"
                                    << "御中";
    QTest::newRow("an office") << "山田法律事務所"
                               << "様"
                               << "御中";
    QTest::newRow("a hospital, 殿 chosen") << "市立病院"
                                           << "殿"
                                           << "御中";
    QTest::newRow("a person at a company") << "株式会社山本商事 総務部 田中 一郎"
                                           << "様"
                                           << "様";
    QTest::newRow("a person") << "山田 太郎"
                              << "様"
                              << "様";
    QTest::newRow("a family name ending in 部") << "服部"
                                                << "様"
                                                << "様";
    QTest::newRow("no honorific wanted") << "株式会社山本商事"
                                         << "none"
                                         << "none";
}

void TestReport::companiesGetOnchuu()
{
    // With no honorific chosen for the address, 様 went to companies on every kind.
    QFETCH(QString, name);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    Postcard::Options o;
    o.honorific = chosen;
    QCOMPARE(o.forRecord(Record::fromRow({"1", "", name})).honorific, written);
    // One chosen for the address stands.
    o.honorifics.insert(1, "先生");
    QCOMPARE(o.forRecord(Record::fromRow({"1", "", name})).honorific, QStringLiteral("先生"));
}

void TestReport::postcard()
{
    QFETCH(QString, postal);
    QFETCH(QString, address);
    QTemporaryDir dir;
    const QString pdf = dir.path() + "/card.pdf";
    QVERIFY(boxedCard(pdf, record("ﾔﾏﾀﾞ", "山田 太郎", postal, address)));
    const auto pages = pdfWords(pdf);
    QCOMPARE(pages.size(), 1);
    const QList<Word>& words = pages[0];
    const QString digits = Postcard::postalDigits(postal);
    QCOMPARE(digits.size(), 7);
    for (int i = 0; i < 7; ++i) {
        const QRectF box = mmToPt(Postcard::digitBox(i));
        QVERIFY2(characterIn(words, digits[i], box), qPrintable(QStringLiteral("digit %1 not in its box").arg(i)));
    }
    // Every character of the name, 様 and the address is on the card, none below the blocks.
    QString all;
    for (const Word& w : words) {
        all += w.text;
        QVERIFY2(w.box.bottom() <= mmToPt(QRectF(0, 0, 100, 133)).bottom(), qPrintable(w.text));
    }
    for (QChar c : Vertical::convert("山田 太郎").remove(QChar(0x3000)) + "様")
        QVERIFY2(all.contains(c), qPrintable(QString(c)));
    QString addr = Vertical::convert(address);
    addr.remove(QChar(0x3000));
    for (QChar c : addr)
        QVERIFY2(all.contains(c), qPrintable(QString(c)));
    qreal addressBottom = 0;
    for (const Word& w : words)
        if (w.box.left() > mmToPt(QRectF(0, 0, 76, 1)).right() && w.box.top() > mmToPt(QRectF(0, 0, 1, 25)).bottom())
            addressBottom = std::max(addressBottom, w.box.bottom());
    QVERIFY(addressBottom <= mmToPt(QRectF(0, 0, 1, 117)).bottom());
}

namespace {

// The glyphs of a card's region, in columns from right to left, each top to bottom.
QList<QList<Word>> columnsIn(const QList<Word>& words, const QRectF& regionMm)
{
    QList<Word> inside;
    for (const Word& w : words)
        if (mmToPt(regionMm).contains(w.box.center()))
            inside << w;
    std::sort(inside.begin(), inside.end(),
              [](const Word& a, const Word& b) { return a.box.center().x() > b.box.center().x(); });
    QList<QList<Word>> columns;
    for (const Word& w : inside) {
        if (columns.isEmpty() || std::abs(columns.last().first().box.center().x() - w.box.center().x()) > 6)
            columns.append(QList<Word>());
        columns.last() << w;
    }
    for (QList<Word>& c : columns)
        std::sort(c.begin(), c.end(), [](const Word& a, const Word& b) { return a.box.top() < b.box.top(); });
    return columns;
}

bool numeral(QChar c)
{
    return QStringLiteral("〇一二三四五六七八九十０１２３４５６７８９").contains(c) || c.isDigit();
}

bool katakana(QChar c)
{
    return (c.unicode() >= 0x30A1 && c.unicode() <= 0x30FA) || c == QChar(0x30FC);
}

QString pdfOf(const QList<Record>& records, const Postcard::Options& o, const QString& dir)
{
    const QString pdf = dir + "/cards.pdf";
    QPdfWriter w(pdf);
    w.setResolution(600);
    Postcard::setUpPage(&w);
    if (!Postcard::render(&w, records, o))
        qFatal("cannot render");
    return pdf;
}

} // namespace

void TestReport::postcardTypesetting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("names"); // each name of a 連名 as set, before its honorific
    const auto row = [](const char* tag, const char* name, const char* address, QStringList names) {
        QTest::newRow(tag) << QString::fromUtf8(name) << QString::fromUtf8(address) << names;
    };
    row("a number at the column's end", "小山 一", "神奈川県川崎市中原区小杉町三－六〇〇　コスギタワー1203号",
        {"小山一"});
    row("dashes", "新井 二郎", "神奈川県横浜市港北区新横浜二－五－一四　新横浜スクエアビル八階", {"新井二郎"});
    row("丁目 and a block number", "片山 三郎", "神奈川県藤沢市片瀬海岸一丁目一二－一七", {"片山三郎"});
    row("番地", "北島 四郎", "北海道札幌市中央区北一条西二丁目一番地　札幌北一条ビル", {"北島四郎"});
    row("Kyoto's directions", "京田 五郎", "京都府京都市中京区三条通烏丸東入る二筋目上る", {"京田五郎"});
    row("a long katakana word", "銀田 六郎", "東京都中央区銀座四丁目六番十六号　銀座ショッピングセンター",
        {"銀田六郎"});
    row("small kana", "ジェシカ・ブラウン", "東京都港区六本木六丁目一〇－一　六本木ヒルズレジデンスＢ棟",
        {"ジェシカ・ブラウン"});
    row("連名", "佐藤 健一・恵子", "大阪府大阪市北区梅田三丁目一番三号", {"佐藤健一", "恵子"});
    row("連名 of four", "鈴木 一郎、花子、次郎、三郎", "愛知県名古屋市中区栄三丁目",
        {"鈴木一郎", "花子", "次郎", "三郎"});
    row("a Latin name", "John Smith", "東京都渋谷区神宮前1-2-3 Jingumae Bldg. 5F", {"JohnSmith"});
    row("three columns", "長尾 七郎",
        "北海道札幌市中央区南一条西四丁目五番地一　札幌中央ビルディング三階　株式会社北海道総合研究所内", {"長尾七郎"});
    row("an address with no number", "本田 八郎", "東京都千代田区千代田", {"本田八郎"});
    row("numerals in place names", "三上 九郎", "三重県四日市市八王子町一丁目二番地　千代田コーポ一〇一号室",
        {"三上九郎"});
    row("番地 across three columns", "高橋 一郎",
        "京都府京都市中京区河原町通三条上る下丸屋町四〇三番地　ショッピングセンターアネックス京都河原町ビル二〇三号室",
        {"高橋一郎"});
    row("half-width katakana and digits", "ﾔﾏﾀﾞ ﾀﾛｳ", "東京都新宿区西新宿2-8-1 ｼﾃｨﾊｲﾂ 305", {"ヤマダタロウ"});
    row("a company, 御中 unless another is chosen", "株式会社山本商事 総務部", "大阪府大阪市中央区本町一－二－三",
        {"株式会社山本商事総務部"});
    // 連名 whose honorifics must stand level, and names that carry their own.
    row("連名, given names of different lengths", "田中 一・由美子", "福岡県福岡市博多区博多駅前二丁目一番一号",
        {"田中一", "由美子"});
    row("連名 with two family names", "比嘉 ゆかり・喜屋武 さくら", "沖縄県那覇市久茂地一丁目一番一号",
        {"比嘉ゆかり", "喜屋武さくら"});
    row("a foreign name with a dot", "ガルシア マリア・ホセ", "愛知県豊田市トヨタ町一番地", {"ガルシアマリア・ホセ"});
    row("a name with its 様", "山田 太郎様", "東京都千代田区千代田一－一", {"山田太郎様"});
    row("a company with its 御中", "株式会社山本商事 御中", "大阪府大阪市中央区本町一－二－三",
        {"株式会社山本商事御中"});
    row("ご家族様", "佐藤 健一・ご家族様", "大阪府大阪市北区梅田三丁目一番三号", {"佐藤健一", "ご家族様"});
    // 外字 of names, from IPAmj明朝 where the usual face has none.
    row("つちよし", "𠮷田 花子", "山梨県富士吉田市上吉田一丁目一番一号", {"𠮷田花子"});
}

void TestReport::postcardTypesetting()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    Postcard::Options o;
    o.sender = {"差出 人", "1000001", "東京都千代田区千代田一－一"};
    const Record rec = record("", name, "100-0001", address);
    QVERIFY(Postcard::fits(rec, o));
    const QString pdf = pdfOf({rec}, o, dir.path());
    const auto pages = pdfWords(pdf);
    QCOMPARE(pages.size(), 1);
    // Qt's PDFs name no character beyond the first plane for the reader: such a glyph is seen by
    // the face it came from, and the rest of the name is read back without it.
    bool beyondFirstPlane = false;
    for (QChar c : name)
        beyondFirstPlane |= c.isSurrogate();
    if (beyondFirstPlane) {
        QProcess fonts;
        fonts.start("pdffonts", {pdf});
        QVERIFY(fonts.waitForFinished(30000));
        QVERIFY(fonts.readAllStandardOutput().contains("IPAmjMincho"));
        for (QString& n : names) {
            QList<uint> kept = n.toUcs4();
            kept.removeIf([](uint c) { return c > 0xFFFF; });
            n = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
        }
    }
    const QList<Word>& words = pages[0];
    // The address: no column starts with a dash or a small kana; no break inside a number or
    // a katakana word; the columns read back as the address.
    // Up to four columns, all of the rightmost's size (a fourth only for a long building).
    auto columns = columnsIn(words, QRectF(60, 24, 40, 100));
    QVERIFY(!columns.isEmpty());
    const auto sizeOf = [](const QList<Word>& c) { return c.first().box.width(); };
    columns.removeIf([&](const QList<Word>& c) { return std::abs(sizeOf(c) - sizeOf(columns[0])) > 0.2; });
    QVERIFY(columns.size() <= 4);
    // Latin words are set sideways, and read back apart: left out of the comparison.
    static const QRegularExpression latin("[A-Za-zＡ-Ｚａ-ｚ.．]");
    QString converted = Vertical::convert(address).remove(latin);
    QString read;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const QChar head = columns[c].first().text[0];
        QVERIFY2(!Vertical::isRotated(head) && !Vertical::isSmallKana(head), qPrintable(columns[c].first().text));
        // Where the break falls in the address: at a blank, anything may follow.
        const qsizetype consumed = QString(read).remove(latin).size();
        qsizetype at = 0;
        for (qsizetype k = 0; k < consumed && at < converted.size(); ++at)
            k += converted[at] != QChar(0x3000) ? 1 : 0;
        if (c > 0 && !(at < converted.size() && converted[at] == QChar(0x3000))) {
            const QChar tail = columns[c - 1].last().text[0];
            QVERIFY2(!(numeral(tail) && numeral(head)), qPrintable(QString(tail) + "|" + head));
            QVERIFY2(!(katakana(tail) && katakana(head)), qPrintable(QString(tail) + "|" + head));
        }
        for (const Word& w : columns[c])
            read += w.text;
    }
    read.remove(latin);
    QCOMPARE(read, converted.remove(QChar(0x3000)));
    // Every upright glyph at least 3.5 mm high and within 10% of square: nothing squeezed.
    for (const Word& w : words) {
        const QChar c = w.text[0];
        if (w.text.size() != 1 || c.unicode() < 0x3040 || Vertical::isRotated(c))
            continue;
        QVERIFY2(w.box.height() >= mmToPt(QRectF(0, 0, 1, 3.5)).height() - 0.01, qPrintable(w.text));
        QVERIFY2(std::abs(w.box.width() / w.box.height() - 1) <= 0.1, qPrintable(w.text));
    }
    // The names, each with its honorific unless it has one, side by side on the card's centre
    // line; the honorifics level, and a name with a family name of its own starting at the top.
    auto nameColumns = columnsIn(words, QRectF(34, 24, 36, 114));
    nameColumns.removeIf([&](const QList<Word>& c) { return columns.contains(c); });
    QCOMPARE(nameColumns.size(), names.size());
    QList<qreal> honorificTops;
    for (qsizetype c = 0; c < names.size(); ++c) {
        QString set;
        for (const Word& w : nameColumns[c])
            set += w.text;
        const QString added = Postcard::hasHonorific(names[c])   ? QString()
                              : PrintMarks::looksCorporate(name) ? QStringLiteral("御中")
                                                                 : QStringLiteral("様");
        QVERIFY2(set == Vertical::convert(names[c]).remove(QChar(0x3000)) + added || set == names[c] + added,
                 qPrintable(set));
        if (!added.isEmpty())
            honorificTops << nameColumns[c].last().box.top();
        if (c > 0 && Postcard::namesOf(name).given.value(c).contains(' '))
            QVERIFY(std::abs(nameColumns[c].first().box.top() - nameColumns[0].first().box.top()) <
                    mmToPt(QRectF(0, 0, 1, 0.5)).height());
    }
    for (qreal top : honorificTops)
        QVERIFY2(std::abs(top - honorificTops.first()) < mmToPt(QRectF(0, 0, 1, 0.5)).height(), qPrintable(name));
    // The sender's postal code in the sender's boxes.
    for (int i = 0; i < 7; ++i) {
        const QRectF box = mmToPt(Postcard::senderBox(i));
        QVERIFY2(characterIn(words, QString("1000001")[i], box), qPrintable(QString::number(i)));
    }
}

void TestReport::sidewaysWordsFillTheirCells()
{
    // A Latin word turned sideways takes the length it is given in the column, no more: longer,
    // it would run into what stands above and below it.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("sideways.pdf");
    const QFont font("ＭＳ 明朝");
    const QStringList words = {"Sunny", "Heights", "NBF", "Maison"};
    constexpr qreal em = 5; // mm
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QPageSize::A5));
        QPainter p(&writer);
        const qreal mm = writer.logicalDpiX() / 25.4;
        for (qsizetype i = 0; i < words.size(); ++i)
            Vertical::draw(p, Vertical::cells(words[i], Vertical::Style(), font), QPointF((20 + 15 * i) * mm, 20 * mm),
                           em * mm, font);
    }
    const QList<Word> read = pdfWords(pdf).value(0);
    for (const QString& w : words) {
        const auto it = std::find_if(read.begin(), read.end(), [&](const Word& r) { return r.text == w; });
        QVERIFY2(it != read.end(), qPrintable(w));
        const qreal cells = Vertical::cells(w, Vertical::Style(), font).first().ems * em;
        QVERIFY2(std::abs(it->box.height() * 25.4 / 72 - cells) < 0.1,
                 qPrintable(QString("%1: %2 mm long in %3 mm").arg(w).arg(it->box.height() * 25.4 / 72).arg(cells)));
    }
}

void TestReport::latinAddressAcross()
{
    QTemporaryDir dir;
    Postcard::Options o;
    o.style.latinAcross = true;
    o.sender = {"差出 人", "1000001", "東京都千代田区千代田一－一"};
    const Record latin = record("", "John Smith", "150-0001", "1-2-3 Jingumae, Shibuya-ku, Tokyo");
    const Record mixed = record("", "John Smith", "150-0001", "東京都渋谷区神宮前1-2-3 Jingumae Bldg. 5F");
    QVERIFY(Postcard::isAcross(latin, o) && !Postcard::isAcross(mixed, o));
    QVERIFY(Postcard::fits(latin, o));
    const QList<Word> words = pdfWords(pdfOf({latin}, o, dir.path())).value(0);
    auto find = [&](const QString& text) {
        const auto it = std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text.contains(text); });
        return it == words.end() ? QRectF() : it->box;
    };
    // The address and the name read across, upright, clear of the sender at the lower left, the
    // postal code still in its boxes.
    for (const char* w : {"Jingumae,", "Shibuya-ku,", "Tokyo", "John", "Smith"}) {
        const QRectF box = find(w);
        QVERIFY2(!box.isNull() && box.width() > box.height(), w);
        QVERIFY2(box.left() > mmToPt(QRectF(0, 0, 34, 1)).width(), w);
    }
    QVERIFY(std::abs(find("Jingumae,").center().y() - find("1-2-3").center().y()) < 1);
    QVERIFY(std::abs(find("Shibuya-ku,").center().y() - find("Tokyo").center().y()) < 1);
    QVERIFY(find("John").top() > find("Tokyo").bottom());
    QVERIFY(characterIn(words, QLatin1Char('1'), mmToPt(Postcard::digitBox(0))));
}

void TestReport::digitsClearOfTheirBoxes()
{
    // The ink of every digit at least 0.3 mm inside its box's line, the recipient's and the
    // sender's, with the widest and the tallest digits; read off the page drawn at 600 dpi.
    QTemporaryDir dir;
    Postcard::Options o;
    o.drawBoxes = true;
    o.sender = {"差出 人", "9084027", "東京都千代田区千代田一－一"};
    const QString pdf = pdfOf({record("", "山田 太郎", "0800426", "北海道帯広市西一条南一丁目")}, o, dir.path());
    QProcess draw;
    draw.start("pdftoppm", {"-r", "600", "-png", "-singlefile", pdf, dir.path() + "/card"});
    QVERIFY(draw.waitForFinished(60000) && draw.exitCode() == 0);
    const QImage page(dir.path() + "/card.png");
    QVERIFY(!page.isNull());
    const qreal px = 600 / 25.4; // to the millimetre
    QList<QRectF> boxes;
    for (int i = 0; i < 7; ++i)
        boxes << Postcard::digitBox(i) << Postcard::senderBox(i);
    for (const QRectF& box : boxes) {
        // Inside the line's inner edge (a line 0.3 mm wide on the box's edge).
        const QRectF inner = box.adjusted(0.15, 0.15, -0.15, -0.15);
        QRectF ink;
        for (int y = int(inner.top() * px); y <= int(inner.bottom() * px); ++y)
            for (int x = int(inner.left() * px); x <= int(inner.right() * px); ++x) {
                const QRgb c = page.pixel(x, y);
                if (qGray(c) < 128 && !(qRed(c) > 150 && qGreen(c) < 120))
                    ink |= QRectF(x / px, y / px, 1 / px, 1 / px);
            }
        QVERIFY(!ink.isNull());
        const qreal clear = std::min({ink.left() - inner.left(), inner.right() - ink.right(), ink.top() - inner.top(),
                                      inner.bottom() - ink.bottom()});
        QVERIFY2(
            clear >= 0.3 - 1 / px,
            qPrintable(
                QStringLiteral("%1 mm in the box at %2, %3").arg(clear, 0, 'f', 2).arg(box.left()).arg(box.top())));
    }
}

void TestReport::postcardTooLongIsTold()
{
    Postcard::Options o;
    QString why;
    QVERIFY(!Postcard::fits(record("", "山田 太郎", "0600000", QString("北海道札幌市中央区").repeated(16)), o, &why));
    QCOMPARE(why, QStringLiteral("住所が長すぎます"));
    QVERIFY(!Postcard::fits(record("", QString("長").repeated(40), "", "東京都"), o, &why));
    QCOMPARE(why, QStringLiteral("氏名が長すぎます"));
    // A character no face has is named, never printed as a box.
    QVERIFY(!Postcard::fits(record("", QStringLiteral("田中 \u0378子"), "", "東京都"), o, &why));
    QCOMPARE(why, QStringLiteral("印刷できない文字があります（\u0378）"));
    // A fifth name of a 連名 is never dropped in silence.
    QVERIFY(!Postcard::fits(record("", "鈴木 一郎、花子、次郎、三郎、四郎", "", "東京都"), o, &why));
    QCOMPARE(why, QStringLiteral("連名は４人までです（1 人は印刷されません）"));
}

void TestReport::labelsOfTheUsersSize()
{
    // A label sheet the user measured smaller than the usual: what does not fit it is named,
    // as it is printed on it.
    QTemporaryDir conf;
    Settings settings(conf.path());
    settings.save("NURABERP", "Labels", "12", "21.5,18.6,86.4,42.3,40,20");
    const QList<Record> records = {
        record("ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田一丁目一番一号　第二コーポ　三〇一号室")};
    QVERIFY(PrintJob::misfits(PrintJob::Labels12, records, Postcard::Options()).isEmpty());
    const QStringList named = PrintJob::misfits(PrintJob::Labels12, records, Postcard::Options(), &settings);
    QCOMPARE(named.size(), 1);
    QVERIFY2(named[0].contains("住所か氏名が長すぎます"), qPrintable(named[0]));
}

void TestReport::postcardOffsetMovesEverything()
{
    QTemporaryDir a, b;
    Postcard::Options o;
    o.drawBoxes = true;
    o.sender = {"差出 人", "1000001", "東京都千代田区千代田一－一"};
    const Record rec = record("", "佐藤 健一・恵子", "530-0001", "大阪府大阪市北区梅田三丁目一番三号");
    const auto before = pdfWords(pdfOf({rec}, o, a.path()))[0];
    o.offset = QPointF(1.5, -2.0);
    const auto after = pdfWords(pdfOf({rec}, o, b.path()))[0];
    QCOMPARE(after.size(), before.size());
    const QPointF shift = mmToPt(QRectF(QPointF(0, 0), QSizeF(1.5, -2.0))).bottomRight();
    for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].text, before[i].text);
        const QPointF moved = after[i].box.topLeft() - before[i].box.topLeft();
        QVERIFY2(std::abs(moved.x() - shift.x()) < 0.05 && std::abs(moved.y() - shift.y()) < 0.05,
                 qPrintable(after[i].text));
    }
    // The sender's own adjustment moves the sender's lines alone; the boxes' digits stay.
    QTemporaryDir c;
    o.senderOffset = QPointF(-1.0, 2.5);
    const auto sender = pdfWords(pdfOf({rec}, o, c.path()))[0];
    QCOMPARE(sender.size(), after.size());
    const QPointF apart = mmToPt(QRectF(QPointF(0, 0), QSizeF(-1.0, 2.5))).bottomRight();
    const QRectF senderLines = mmToPt(QRectF(0, 60, 36, 62).translated(1.5, -2.0));
    int moved = 0;
    for (int i = 0; i < after.size(); ++i) {
        const QPointF d = sender[i].box.topLeft() - after[i].box.topLeft();
        const bool inSender = senderLines.contains(after[i].box.center());
        moved += inSender;
        QVERIFY2(inSender ? std::abs(d.x() - apart.x()) < 0.05 && std::abs(d.y() - apart.y()) < 0.05
                          : d.manhattanLength() < 0.05,
                 qPrintable(after[i].text));
    }
    QVERIFY(moved >= 8); // 東京都千代田区千代田一－一 and 差出人
}

void TestReport::houseNumbersStayWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at"); // a break before this character
    QTest::addColumn<bool>("allowed");
    QTest::newRow("一番地｜一") << "一番地一" << 3 << false;
    QTest::newRow("三五番地｜の二") << "三五番地の二" << 4 << false;
    QTest::newRow("二番｜三号") << "二番三号" << 2 << false;
    QTest::newRow("一〇｜階") << "一〇階" << 2 << false;
    QTest::newRow("番地｜the building") << "一番地ビル" << 3 << true;
    QTest::newRow("丁目｜the block number") << "一丁目二番" << 3 << true;
}

void TestReport::houseNumbersStayWhole()
{
    QFETCH(QString, text);
    QFETCH(int, at);
    QFETCH(bool, allowed);
    const auto cells = Vertical::cells(text, Vertical::Style(), QFont("ＭＳ 明朝"));
    QCOMPARE(AddressLayout::breakPenalty(cells, at) >= 0, allowed);
}

void TestReport::columnsBreakWell_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<qreal>("length");     // mm, the first column's
    QTest::addColumn<QString>("building"); // starts a column
    QTest::addColumn<QString>("never");    // no column starts with it
    // Room for all but the room number in the first column: the break still falls before the
    // building, never at the blank inside its name.
    QTest::newRow("第二コーポ｜三Ｆ") << "東京都千代田区千代田一丁目一番一号　第二コーポ　三Ｆ" << 100.0 << "第二コーポ"
                                      << "三Ｆ";
    QTest::newRow("Sunny｜Heights") << "東京都港区六本木一丁目二番三号　Sunny Heights 201" << 60.0 << "Sunny"
                                    << "Heights";
    // A building longer than a column still starts its own, broken inside where it must be.
    QTest::newRow("a building of two columns")
        << "東京都中央区銀座四丁目六番一六号　ショッピングセンターアネックス京都河原町ビル二〇三号室" << 90.0
        << "ショッピング"
        << "";
    // Two or three characters alone after 丁目 read as a stray.
    QTest::newRow("丁目｜九八") << "東京都世田谷区桜新町二丁目九八" << 70.0 << ""
                                << "九八";
    QTest::newRow("番｜三号") << "北海道札幌市北区北二十九条西十一丁目二五番三号" << 70.0 << ""
                              << "三号";
    // Typed straight after the house number: Japan Post's data knows where the place name ends,
    // and what follows the number is the building.
    QTest::newRow("2-10-15｜ハイツ北沢303") << "東京都世田谷区桜新町2-10-15ハイツ北沢303" << 62.0 << "ハイツ北沢"
                                            << "三〇三";
    QTest::newRow("二丁目25番3号｜コーポ桜新町201")
        << "東京都世田谷区桜新町二丁目25番3号コーポ桜新町201" << 70.0 << "コーポ桜新町"
        << "二〇一";
}

void TestReport::columnsBreakWell()
{
    QFETCH(QString, address);
    QFETCH(qreal, length);
    QFETCH(QString, building);
    QFETCH(QString, never);
    AddressLayout::Area area;
    area.length = length;
    area.indent = 1.5;
    area.maxEm = 5.2;
    QTemporaryDir dir;
    PostalData data(installPostalData(dir.path()));
    AddressLayout::markPlace(area, address, &data);
    const QFont font("ＭＳ 明朝");
    const AddressLayout::Result r = AddressLayout::layOut(address, Vertical::Style(), font, area);
    QStringList columns;
    for (const auto& c : r.columns)
        columns << Vertical::text(c);
    QVERIFY2(r.fits && columns.size() > 1, qPrintable(columns.join("｜")));
    const auto converted = [&](const QString& t) {
        return Vertical::text(Vertical::cells(t, Vertical::Style(), font));
    };
    QVERIFY2(building.isEmpty() || std::any_of(columns.begin(), columns.end(),
                                               [&](const QString& c) { return c.startsWith(converted(building)); }),
             qPrintable(columns.join("｜")));
    for (const QString& c : columns.mid(1))
        QVERIFY2((never.isEmpty() || !c.startsWith(converted(never))) && c.size() > 3, qPrintable(columns.join("｜")));
}

void TestReport::householdBesideItsName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<Addressee::Member>>("household");
    QTest::addColumn<QStringList>("columns"); // the names' columns as printed, right to left
    const Addressee::Member keiko{"恵子", {}, {}}, hiroto{"大翔", {}, "くん"};
    // The household's honorifics stay with its members when the 氏名 holds 連名 of its own.
    QTest::newRow("連名 in the name, then a member")
        << "佐藤 健一・恵子" << QList<Addressee::Member>{hiroto} << QStringList{"佐藤健一様", "恵子様", "大翔くん"};
    // A name without a blank is one person, the member another.
    QTest::newRow("a name without a blank")
        << "佐藤健一" << QList<Addressee::Member>{keiko} << QStringList{"佐藤健一様", "恵子様"};
    QTest::newRow("no name, the household alone")
        << "" << QList<Addressee::Member>{keiko, hiroto} << QStringList{"恵子様", "大翔くん"};
}

void TestReport::householdBesideItsName()
{
    QFETCH(QString, name);
    QFETCH(QList<Addressee::Member>, household);
    QFETCH(QStringList, columns);
    QTemporaryDir dir;
    Postcard::Options o;
    const Record card = record("", name, "100-0005", "北海道札幌市中央区北一条西二丁目一番");
    o.details[card.id] = {{}, {}, {}, {}, false, household};
    const auto pages = pdfWords(pdfOf({card}, o, dir.path()));
    QCOMPARE(pages.size(), 1);
    QStringList printed;
    for (const QList<Word>& c : columnsIn(pages[0], QRectF(6, 24, 60, 120))) {
        QString t;
        for (const Word& w : c)
            t += w.text;
        printed << t;
    }
    QVERIFY2(printed.mid(printed.size() - columns.size()) == columns, qPrintable(printed.join("｜")));
}

void TestReport::businessAndHousehold()
{
    // As postcard programs set them: the company and its departments in columns of their own
    // between the address and the name, the title small above the name, 様 after the person
    // alone; a company alone the name itself with 御中 after its last line, never 様; a household
    // level under the first person with their own honorifics, another family name written whole;
    // a home address without the company.
    QTemporaryDir dir;
    Postcard::Options o;
    QList<Record> cards;
    const QStringList addresses{"東京都千代田区丸の内一丁目九番一号", "大阪府大阪市北区梅田三丁目一番一号",
                                "北海道札幌市中央区北一条西二丁目一番", "福岡県福岡市博多区博多駅前一丁目一番"};
    const QStringList names{"田中 一郎", "", "佐藤 健一", "山本 花子"};
    for (int i = 0; i < 4; ++i) {
        Record r = record("", names[i], "100-0005", addresses[i]);
        r.id = i + 1;
        cards << r;
    }
    o.details[1] = {"株式会社テスト商事", {}, {"営業本部", "第一営業部"}, "部長", true, {}};
    o.details[2] = {"株式会社グローバル物産", {}, {"総務部"}, {}, true, {}};
    o.details[3] = {{}, {}, {}, {}, false, {{"恵子", {}, {}}, {"大翔", {}, "くん"}, {"美咲", "比嘉", {}}}};
    o.details[4] = {"株式会社テスト商事", {}, {"経理部"}, "課長", false, {}};
    for (const Record& c : cards)
        QVERIFY2(Postcard::fits(c, o), qPrintable(c[Contact::Name]));
    const auto pages = pdfWords(pdfOf(cards, o, dir.path()));
    QCOMPARE(pages.size(), 4);
    const auto texts = [&](int page) {
        QStringList out;
        for (const QList<Word>& c : columnsIn(pages[page], QRectF(6, 24, 88, 120))) {
            QString t;
            for (const Word& w : c)
                t += w.text;
            out << t;
        }
        return out;
    };
    const QStringList office = texts(0);
    const qsizetype company = office.indexOf("株式会社テスト商事");
    QVERIFY2(company > 0 && office.value(company + 1) == "営業本部" && office.value(company + 2) == "第一営業部" &&
                 office.value(company + 3) == "部長田中一郎様",
             qPrintable(office.join("｜")));
    QVERIFY(!office.join("").contains("御中"));
    const QStringList alone = texts(1);
    QVERIFY2(alone.contains("株式会社グローバル物産") && alone.contains("総務部御中") && !alone.join("").contains("様"),
             qPrintable(alone.join("｜")));
    const QStringList household = texts(2);
    QVERIFY2(household.mid(household.size() - 4) == (QStringList{"佐藤健一様", "恵子様", "大翔くん", "比嘉美咲様"}),
             qPrintable(household.join("｜")));
    qreal level = -1;
    for (const QList<Word>& c : columnsIn(pages[2], QRectF(6, 24, 60, 120)))
        for (const Word& w : c)
            if (w.text == "様" || w.text == "く") {
                QVERIFY2(level < 0 || std::abs(w.box.top() - level) < 1, "the honorifics are not level");
                level = w.box.top();
            }
    const QStringList home = texts(3);
    QVERIFY2(!home.join("").contains("株式会社") && !home.join("").contains("課長") && home.last() == "山本花子様",
             qPrintable(home.join("｜")));

    // Labels the same way across: the company's lines under the address, the title before the
    // name on its line, the household one under the other.
    const QString sheet = dir.filePath("labels.pdf");
    {
        QPdfWriter w(sheet);
        Sheets::setUpPage(&w, Sheets::Labels12);
        QVERIFY(Sheets::render(&w, Sheets::Labels12, cards, o));
    }
    for (const Record& c : cards)
        QVERIFY2(Sheets::fits(Sheets::Labels12, c, o), qPrintable(c[Contact::Name]));
    QProcess text;
    text.start("pdftotext", {"-layout", sheet, "-"});
    QVERIFY(text.waitForFinished(30000));
    QStringList lines = QString::fromUtf8(text.readAllStandardOutput()).split('\n');
    for (QString& l : lines)
        l = l.simplified().remove(' ');
    const auto has = [&](const QString& what) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(what); });
    };
    for (const char* expected : {"株式会社テスト商事", "第一営業部", "部長田中一郎様", "総務部御中", "佐藤健一様",
                                 "大翔くん", "比嘉美咲様", "山本花子様"})
        QVERIFY2(has(QString::fromUtf8(expected)), expected);
    QVERIFY(!has("課長") && !has("経理部"));

    // The list shows them in columns of their own when chosen.
    Settings listed(dir.path());
    QVERIFY(PrintJob::saveListFields(&listed, {2, AddressList::kBusiness, AddressList::kHousehold}));
    const QString list = dir.filePath("list.pdf");
    {
        QPdfWriter w(list);
        PrintJob::setUpPage(&w, PrintJob::List);
        QVERIFY(PrintJob::render(&w, PrintJob::List, cards, o, &listed));
    }
    text.start("pdftotext", {"-layout", list, "-"});
    QVERIFY(text.waitForFinished(30000));
    lines = QString::fromUtf8(text.readAllStandardOutput()).split('\n');
    for (QString& l : lines)
        l = l.simplified().remove(' ');
    for (const char* expected :
         {"勤務先連名", "田中一郎株式会社テスト商事営業本部第一営業部部長", "佐藤健一恵子・大翔・比嘉美咲"})
        QVERIFY2(has(QString::fromUtf8(expected)), expected);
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

void TestReport::buildingStartsPastTheFloor()
{
    // A label too small for the building at any size: named as a misfit, yet laid out as a
    // person writes it, the building starting its own line (丸の内1-9-1 グ｜ラントウキョウ… before).
    AddressLayout::Area area;
    area.length = 60;
    area.indent = 1;
    area.maxEm = 4;
    area.maxColumns = 3;
    const QString address =
        "東京都千代田区丸の内1-9-1 グラントウキョウノースタワーオフィス棟センタービルディング3205号室";
    const QFont font("ＭＳ 明朝");
    const AddressLayout::Result r = AddressLayout::layOut(address, Vertical::Style(), font, area);
    QVERIFY(!r.fits);
    QCOMPARE(r.columns.size(), 3);
    QVERIFY2(
        Vertical::text(r.columns[1]).startsWith(Vertical::text(Vertical::cells("グラント", Vertical::Style(), font))),
        qPrintable(Vertical::text(r.columns[0]) + "｜" + Vertical::text(r.columns[1])));
}

void TestReport::placeNamesStayWhole_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<qreal>("length"); // mm, the first column's
    // Real places of Japan Post's data (tests/data/postal): Kyoto's street and direction before the
    // town, a town with の and a numeral-like name, laid out short enough to need breaks.
    QTest::newRow("河原町通") << "京都府京都市中京区河原町通三条上る下丸屋町四〇三番地" << 60.0;
    QTest::newRow("丸の内") << "東京都千代田区丸の内一丁目九番一号　グラントウキョウノースタワー" << 60.0;
    QTest::newRow("大字石塚") << "福島県郡山市石塚一一一番地" << 30.0;
}

void TestReport::placeNamesStayWhole()
{
    QFETCH(QString, address);
    QFETCH(qreal, length);
    QTemporaryDir dir;
    PostalData data(installPostalData(dir.path()));
    QVERIFY(data.available());
    const PostalData::Match m = data.match(address);
    QVERIFY(m.found());
    AddressLayout::Area area;
    area.length = length;
    area.indent = 1;
    area.maxEm = 4;
    AddressLayout::markPlace(area, address, &data);
    const AddressLayout::Result r = AddressLayout::layOut(address, Vertical::Style(), QFont("ＭＳ 明朝"), area);
    QVERIFY(r.fits);
    QVERIFY(r.columns.size() > 1);
    // Every break at the end of the prefecture or the city, or past the place name.
    qsizetype at = 0;
    const QString converted = Vertical::convert(address);
    for (qsizetype c = 0; c + 1 < r.columns.size(); ++c) {
        at = converted.indexOf(Vertical::text(r.columns[c + 1]), at);
        QVERIFY(at > 0);
        while (at > 0 && converted[at - 1] == QChar(0x3000))
            --at;
        QVERIFY2(at == m.prefEnd || at == m.cityEnd || at >= m.end,
                 qPrintable(converted.left(at) + "|" + converted.mid(at)));
    }
}

void TestReport::senderFitsWithItsBuilding()
{
    // A sender with a building: up to three columns of its own smaller type, broken before the
    // building and never inside the house number; an envelope, which prints no sender, never
    // names it.
    QTemporaryDir dir;
    Postcard::Options o;
    o.sender = {"桜 花子", "1540015", "東京都世田谷区桜新町二丁目25番3号 コーポ桜新町201"};
    const Record rec = record("", "山田 太郎", "100-0001", "東京都千代田区千代田一－一");
    QString why;
    QVERIFY2(Postcard::fits(rec, o, &why), qPrintable(why));
    const QList<Word> words = pdfWords(pdfOf({rec}, o, dir.path())).value(0);
    const auto columns = columnsIn(words, QRectF(16, 68, 19, 55));
    QVERIFY(columns.size() >= 2 && columns.size() <= 3);
    QString read;
    bool buildingStarts = false;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        QString column;
        for (const Word& w : columns[c])
            column += w.text;
        buildingStarts |= column.startsWith("コーポ");
        if (c > 0)
            QVERIFY2(!(numeral(read.back()) && numeral(column.front())), qPrintable(read + "|" + column));
        read += column;
    }
    QVERIFY(buildingStarts);
    QCOMPARE(read, Vertical::convert(o.sender.address).remove(QChar(0x3000)));
    o.sender.address = QString("東京都世田谷区桜新町").repeated(8);
    QVERIFY(!Postcard::fits(rec, o, &why));
    QCOMPARE(why, QStringLiteral("差出人の住所が長すぎます"));
    o.kind = Postcard::Envelope3;
    QVERIFY(Postcard::fits(rec, o));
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
    const Postcard::Options o = w.postcardOptions();
    QCOMPARE(o.honorific, QStringLiteral("御中"));
    QVERIFY(o.style.arabicNumbers);
    QCOMPARE(o.sender.name, QStringLiteral("差出 花子"));
    QCOMPARE(o.sender.postal, QStringLiteral("100-0001"));
    QCOMPARE(o.offset, QPointF(1.5, -0.5));
    QCOMPARE(o.senderOffset, QPointF(-1, 0));
    QCOMPARE(w.postcardOptions("another printer").offset, QPointF(0, 0)); // offsets are per printer
    // A card that does not fit is named before anything is printed; "no" prints nothing.
    Database::Failure why;
    QVERIFY(w.open(&why));
    MsgBox::shown().clear();
    gui.answers << Message::AnsNo;
    QVERIFY(!w.confirmFits(w.selectedRecords(), o));
    QVERIFY(MsgBox::shown().last().text.contains("ID 1  "));
    QVERIFY(MsgBox::shown().last().defaultNo);
    // The label to start at is the sheet's own, asked each time: a new window starts at the first.
    child<QRadioButton>(&w, "Labels")->setChecked(true);
    child<QSpinBox>(&w, "FirstLabel")->setValue(5);
    QCOMPARE(w.postcardOptions().firstLabel, 4);
    QCOMPARE(ReportWindow(gui.book.path, QString(), gui.conf.path()).postcardOptions().firstLabel, 0);
    // Numbers with 十 and 百, chosen and kept too.
    child<QRadioButton>(child<PostcardSetup>(&w, "PostcardSetup"), "TensNumbers")->setChecked(true);
    const Postcard::Options tens = ReportWindow(gui.book.path, QString(), gui.conf.path()).postcardOptions();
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
    QCOMPARE(w.postcardOptions().offset, QPointF(0, -2));
    child<QComboBox>(&w, "EnvelopesKind")->setCurrentIndex(1); // 長形4号: its own again
    QCOMPARE(w.postcardOptions().offset, QPointF(0, 0));
    child<QRadioButton>(&w, "Postcards")->setChecked(true);
    QCOMPARE(child<QDoubleSpinBox>(setup, "OffsetX")->value(), 1.5);
    QCOMPARE(w.postcardOptions().offset, QPointF(1.5, 0));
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
}

void TestReport::numbersWithTens_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("printed");
    QTest::newRow("丁目 番 号") << "11丁目20番3号"
                                << "十一丁目二十番三号";
    QTest::newRow("dashes") << "2-10-3"
                            << "二－十－三";
    // Three digits and more digit by digit, as room and lot numbers are written (they became
    // 千百八号室 and 二千七百二十九番地, and the longer forms made the type smaller).
    QTest::newRow("a room number") << "1108号室"
                                   << "一一〇八号室";
    QTest::newRow("a lot number") << "2729番地"
                                  << "二七二九番地";
    QTest::newRow("round numbers") << "10-100-1000"
                                   << "十－一〇〇－一〇〇〇";
    QTest::newRow("zero alone") << "0"
                                << "〇";
    // Read digit by digit, as codes and long numbers are.
    QTest::newRow("leading zero") << "012"
                                  << "〇一二";
    QTest::newRow("five digits") << "12345番地"
                                 << "一二三四五番地";
}

void TestReport::numbersWithTens()
{
    QFETCH(QString, address);
    QFETCH(QString, printed);
    Vertical::Style style;
    style.tensNumbers = true;
    QCOMPARE(Vertical::text(Vertical::cells(address, style, QFont("ＭＳ 明朝"))), printed);
    // The numbers so written still break only where numbers may.
    const auto cells = Vertical::cells("1丁目102番11号", style, QFont("ＭＳ 明朝"));
    QCOMPARE(AddressLayout::breakPenalty(cells, 4), -1); // 一｜〇
}

void TestReport::listPaginates()
{
    QList<Record> records;
    for (int i = 0; i < 1000; ++i) {
        QString addr = QStringLiteral("東京都港区芝公園%1丁目").arg(i);
        if (i % 37 == 0)
            addr = addr.repeated(6) + "\r\n二行目";
        records << record(QStringLiteral("ﾖﾐ%1").arg(i, 4, 10, QChar('0')), QStringLiteral("氏名%1").arg(i), "100-0001",
                          addr);
    }
    QTemporaryDir dir;
    const QString pdf = dir.path() + "/list.pdf";
    QPdfWriter w(pdf);
    w.setResolution(300);
    AddressList::setUpPage(&w);
    const AddressList::Layout layout = AddressList::paginate(&w, records);
    QVERIFY(layout.pages > 10);
    QCOMPARE(layout.rows.size(), 1000);
    int lastPage = 0;
    for (const AddressList::Row& row : layout.rows) {
        QVERIFY(row.rect.top() >= layout.body.top() && row.rect.bottom() <= layout.body.bottom());
        QVERIFY(row.page >= lastPage);
        lastPage = row.page;
    }
    QVERIFY(AddressList::render(&w, records, "住所一覧"));
    const auto pages = pdfWords(pdf);
    QCOMPARE(pages.size(), layout.pages);
    QString text;
    for (const auto& p : pages)
        for (const Word& word : p)
            text += word.text + " ";
    for (int i = 0; i < 1000; i += 111)
        QVERIFY(text.contains(QStringLiteral("ﾖﾐ%1").arg(i, 4, 10, QChar('0'))));
    QVERIFY(text.contains(QStringLiteral("%1").arg(layout.pages)));

    // A name too long for its column is broken where the address would be, never inside a
    // katakana word (ミナトデザイ｜ン研究所).
    const QString named = dir.path() + "/named.pdf";
    {
        QPdfWriter n(named);
        n.setResolution(300);
        AddressList::setUpPage(&n);
        QVERIFY(AddressList::render(
            &n, {record("ﾐﾅﾄ", "株式会社ミナトデザイン研究所", "105-0011", "東京都港区芝公園1-1")}, "住所一覧"));
    }
    QStringList lines;
    for (const Word& word : pdfWords(named).value(0))
        lines << word.text;
    QVERIFY2(lines.contains("ミナトデザイン研究所") || lines.contains("株式会社ミナトデザイン"),
             qPrintable(lines.join(" ")));
}

void TestReport::wrapsAcrossAtGoodPlaces_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("width"); // characters
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("before the building") << "神奈川県横浜市港北区新横浜2-5-14 新横浜スクエアビル8階" << 24
                                         << "神奈川県横浜市港北区新横浜2-5-14";
    QTest::newRow("never inside a number") << "富山県射水市小杉町3-600" << 10 << "富山県射水市小杉町";
    QTest::newRow("after 丁目") << "神奈川県藤沢市片瀬海岸一丁目一二－一七" << 16 << "神奈川県藤沢市片瀬海岸一丁目";
    QTest::newRow("katakana word whole") << "東京都中央区銀座ショッピングセンター" << 14 << "東京都中央区銀座";
    QTest::newRow("番地 kept whole") << "下丸屋町四〇三番地ショッピングセンター" << 8 << "下丸屋町";
    QTest::newRow("numerals of a place name") << "東京都千代田区千代田一－一" << 9 << "東京都千代田区";
    QTest::newRow("no room for a good break") << "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰ" << 8 << "ＡＢＣＤＥＦＧＨ";
}

void TestReport::wrapsAcrossAtGoodPlaces()
{
    QFETCH(QString, address);
    QFETCH(int, width);
    QFETCH(QString, firstLine);
    const QStringList lines =
        AddressLayout::wrapAcross(address, width, [](const QString& t) { return qreal(t.size()); });
    QCOMPARE(lines.value(0), firstLine);
    QCOMPARE(lines.join(QString()).remove(' '), QString(address).remove(' '));
    for (const QString& line : lines) {
        QVERIFY2(line.size() <= width, qPrintable(line));
        QVERIFY2(!Vertical::isSmallKana(line[0]) && !QString("-－ー").contains(line[0]), qPrintable(line));
    }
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
    QVERIFY(w.savePdf(pdf));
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
        for (const Record& r : w.selectedRecords())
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
    QCOMPARE(w.selectedRecords().size(), 1);
    // Kept for the next print, in a window opened later; the key filter still applies on top.
    ReportWindow again(gui.book.path, QString(), gui.conf.path());
    QVERIFY(again.open(&why));
    QCOMPARE(child<QLabel>(&again, "Count")->text(),
             QStringLiteral("印刷する住所：1 件（3 件を外しています、氏名も住所もない 1 件は印刷しません）"));
    QCOMPARE(again.selectedRecords().value(0)[Contact::Name], QStringLiteral("鈴木"));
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
    QCOMPARE(w.selectedRecords().size(), 1);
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
}

void TestReport::printsFromCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QString>("said"); // on stderr
    // The sender and the honorific come from the report program's settings.
    QTest::newRow("postcards") << QStringList{"--kind", "postcard"} << 0 << 3 << QStringList{"差出", "御中"} << "3 件";
    QTest::newRow("honorific given") << QStringList{"--honorific", "先生", "--key1", "友人"} << 0 << 2
                                     << QStringList{"先生"} << "2 件";
    QTest::newRow("envelope") << QStringList{"--kind", "envelope3", "--key1", "仕事"} << 0 << 1 << QStringList{"大阪府"}
                              << "1 件";
    QTest::newRow("labels") << QStringList{"--kind", "labels12", "--honorific", "none"} << 0 << 1
                            << QStringList{"〒100-0001", "青木"} << "3 件";
    // A sheet with eleven labels used: the first address on the twelfth, the rest on a new sheet.
    QTest::newRow("labels on a part-used sheet")
        << QStringList{"--kind", "labels12", "--first-label", "12"} << 0 << 2 << QStringList{"青木", "上田"} << "3 件";
    QTest::newRow("label beyond the sheet") << QStringList{"--kind", "labels12", "--first-label", "13"} << 2 << 0
                                            << QStringList{} << "このラベル用紙は 12 面です";
    QTest::newRow("list by postal code") << QStringList{"--kind", "list", "--order", "postal"} << 0 << 1
                                         << QStringList{"住所一覧"} << "3 件";
    // A record left blank by 追加 (its keys chosen, nothing else) is never a card of only 「様」.
    QTest::newRow("blank record left out") << QStringList{"--key1", "友人"} << 0 << 2 << QStringList{"青木", "上田"}
                                           << "氏名も住所もない 1 件は印刷しません";
    // A code of six digits, named with Japan Post's data (a few places of it, as the build converts
    // the whole); without the data, said to be unchecked.
    QTest::newRow("postal code to check") << QStringList{"--key2", "郵便", "--postal-data", "FIXTURE"} << 4 << 1
                                          << QStringList{"遠藤"} << "郵便番号を確かめてください: ";
    QTest::newRow("no postal data") << QStringList{"--key2", "郵便"} << 0 << 1 << QStringList{"遠藤"}
                                    << "郵便番号は確かめていません";
    QTest::newRow("label that does not fit")
        << QStringList{"--kind", "labels12", "--key2", "長い"} << 4 << 1 << QStringList{} << "住所か氏名が長すぎます";
    QTest::newRow("card that does not fit")
        << QStringList{"--key2", "長い"} << 4 << 1 << QStringList{} << "収まりません: ID 6  株式会社長長";
    QTest::newRow("unknown kind") << QStringList{"--kind", "poster"} << 2 << 0 << QStringList{}
                                  << "--kind に poster は使えません（postcard、";
    QTest::newRow("nothing selected") << QStringList{"--key1", "誰も"} << 1 << 0 << QStringList{}
                                      << "印刷する住所がありません";
}

void TestReport::printsFromCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(int, pages);
    QFETCH(QStringList, printed);
    QFETCH(QString, said);
    Book book(Rows{
        {"ｱｵｷ", "青木", "100-0001", "東京都千代田区千代田一－一", "", "", "", "", "", "", "", "", "", "友人", "普通"},
        {"ｲﾄｳ", "伊藤", "530-0001", "大阪府大阪市北区梅田一－一", "", "", "", "", "", "", "", "", "", "仕事", "普通"},
        {"ｳｴﾀﾞ", "上田", "600-8001", "京都府京都市下京区", "", "", "", "", "", "", "", "", "", "友人", "普通"},
        {"", "", "", "", "", "", "", "", "", "", "", "", "", "友人", "普通"},
        {"ｴﾝﾄﾞｳ", "遠藤", "100-001", "東京都千代田区千代田一－一", "", "", "", "", "", "", "", "", "", "", "郵便"},
        {"ﾅｶﾞｲ", "株式会社" + QString("長").repeated(60), "100-0001", "東京都", "", "", "", "", "", "", "", "", "", "",
         "長い"}});
    QTemporaryDir conf;
    Settings settings(conf.path() + "/NURABE");
    settings.save("NURABERP", "Print", "Honorific", "御中");
    settings.save("NURABERP", "Sender", "Name", "差出 花子");
    settings.save("NURABERP", "Sender", "Postal", "1000001");
    const QString pdf = book.dir.path() + "/out.pdf";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM"); // no display is needed to print to a file
    env.remove("DISPLAY");
    env.insert("XDG_CONFIG_HOME", conf.path());
    p.setProcessEnvironment(env);
    // The rows that do not fit are left out of the usual runs.
    if (!args.contains("--key2"))
        args << "--key2"
             << "普通";
    if (const qsizetype at = args.indexOf("FIXTURE"); at >= 0)
        args[at] = installPostalData(book.dir.path());
    else if (!args.contains("--postal-data"))
        args << "--postal-data" << book.dir.path() + "/none.db";
    p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe",
            QStringList{"print", "--book", book.path, "--pdf", pdf} + args);
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == exit, qPrintable(err));
    QVERIFY2(err.contains(said), qPrintable(err));
    if (pages == 0) {
        QVERIFY(!QFileInfo::exists(pdf));
        return;
    }
    QCOMPARE(modeOf(pdf), 0600u);
    const auto words = pdfWords(pdf);
    QCOMPARE(words.size(), pages);
    QString text;
    for (const auto& page : words)
        for (const Word& w : page)
            text += w.text;
    for (const QString& t : printed)
        QVERIFY2(text.contains(t), qPrintable(t));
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
    QVERIFY(w.savePdf(pdf));
    const auto pages = pdfWords(pdf);
    QCOMPARE(pages.size(), 1);
    child<QComboBox>(&w, "Key1")->setEditText("");
    child<QRadioButton>(&w, "List")->setChecked(true);
    QVERIFY(w.savePdf(pdf));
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
    format->setCurrentIndex(format->findData(int(Exchange::OurCsvCp932)));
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
    QVERIFY(child<QLabel>(page, "Summary")->text().contains("vCard 3.0"));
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
        QTest::mouseClick(child<QPushButton>(d, "Close"), Qt::LeftButton);
        ran = true;
    });
    QTest::mouseClick(child<QPushButton>(page, "FindDuplicates"), Qt::LeftButton);
    QVERIFY(ran);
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
    w.setPostalData(gui.book.dir.path() + "/none.db");
    QVERIFY(count->text().contains("確かめていません"));
    QVERIFY(!list->isEnabled());
    w.setPostalData(installPostalData(gui.book.dir.path()));
    QVERIFY2(count->text().contains("郵便番号を確かめたい住所：3 件"), qPrintable(count->text()));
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
    QVERIFY(!w.confirmFits(w.selectedRecords(), w.postcardOptions()));
    QVERIFY(MsgBox::shown().last().text.contains("郵便番号を確かめてください"));
    QVERIFY(MsgBox::shown().last().defaultNo);
    // Left out of the print, they are not asked about.
    Settings settings(gui.conf.path());
    QVERIFY(PrintSettings::saveExcluded(settings, QSet<qint64>{2, 3, 4}));
    const int before = int(MsgBox::shown().size());
    QVERIFY(w.confirmFits(w.selectedRecords(), w.postcardOptions()));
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

QTEST_MAIN(TestReport)
#include "tst_report.moc"
