#include "GuiFixture.h"
#include "PdfWords.h"
#include "PostalFixture.h"
#include "Typesetting.h"

#include "base/Settings.h"
#include "model/Corporate.h"
#include "postal/PostalData.h"
#include "print/AddressLayout.h"
#include "print/AddressList.h"
#include "print/Postcard.h"
#include "print/PrintJob.h"
#include "print/Sheets.h"
#include "print/Vertical.h"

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

class TestTypeset : public QObject {
    Q_OBJECT
private slots:
    void fullWidthLatinStandsUpright();
    void organisationsTold_data();
    void organisationsTold();
    void initTestCase() { Gui::setUpOnce(); }
    void verticalForms_data();
    void verticalForms();
    void postcard_data();
    void postalBoxesOnlyForSevenDigits();
    void anotherColumnBeforeSmallerType_data();
    void anotherColumnBeforeSmallerType();
    void companiesGetOnchuu_data();
    void companiesGetOnchuu();
    void postcard();
    void numbersWithTens_data();
    void numbersWithTens();
    void listPaginates();
    void wrapsAcrossAtGoodPlaces_data();
    void wrapsAcrossAtGoodPlaces();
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
    void placeNamesStayWhole_data();
    void placeNamesStayWhole();
    void sidewaysWordsFillTheirCells();
    void latinAddressAcross();
    void labelsOfTheUsersSize();
    void postcardOffsetMovesEverything();
    void printsFromCommandLine_data();
    void printsFromCommandLine();
    void everyDrawnCharacterInTheText();
    void envelopeBacks_data();
    void envelopeBacks();
};

void TestTypeset::verticalForms_data()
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

void TestTypeset::verticalForms()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(Vertical::convert(in), out);
    QVERIFY(Vertical::isRotated(QChar(0x30FC)) && Vertical::isRotated(QChar(0xFF08)) &&
            !Vertical::isRotated(QChar(0x4E00)));
}

void TestTypeset::postcard_data()
{
    QTest::addColumn<QString>("postal");
    QTest::addColumn<QString>("address");
    QTest::newRow("short") << "100-0001"
                           << "東京都千代田区千代田1-1";
    QTest::newRow("long, two columns")
        << "５３０－０００１"
        << "大阪府大阪市北区梅田三丁目一番三号　大阪ステーションシティノースゲートビルディング二十七階";
}

void TestTypeset::anotherColumnBeforeSmallerType_data()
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
    // 五反田 begins with a numeral, not a room number: the building's name (with the place name
    // in it) is not broken before it.
    QTest::newRow("a place name in the building's name")
        << "東京都品川区東五反田一丁目二番三号　シャトー・ラフィット・ロートシルト東五反田一二〇三号室" << 80.0 << 4
        << "東京都品川区東五反田一丁目二番三号｜シャトー・ラフィット・ロートシルト東五反田｜一二〇三号室" << 3.5;
    QTest::newRow("a long town and a long lot number")
        << "富山県黒部市宇奈月町愛本橋爪東官林地内2559番地9" << 90.0 << 4
        << "富山県黒部市宇奈月町｜愛本橋爪東官林地内｜二五五九番地九" << 5.6;
    QTest::newRow("a long town") << "京都府京都市中京区河原町通三条上る下丸屋町四〇三番地" << 60.0 << 4
                                 << "京都府京都市中京区｜河原町通三条上る下丸屋町｜四〇三番地" << 4.6;
}

void TestTypeset::anotherColumnBeforeSmallerType()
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

void TestTypeset::postalBoxesOnlyForSevenDigits()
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

void TestTypeset::companiesGetOnchuu_data()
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

void TestTypeset::companiesGetOnchuu()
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

void TestTypeset::postcard()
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

void TestTypeset::postcardTypesetting_data()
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

void TestTypeset::postcardTypesetting()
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
    // line (or, too many for it at a fifth larger than the address, between the sender and the
    // address); the honorifics level, and a name with a family name of its own starting at the top.
    auto nameColumns = columnsIn(words, QRectF(34, 24, 44, 114));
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

void TestTypeset::organisationsTold_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("organisation"); // written to with 御中
    QTest::newRow("法人格 first, with a shop after blanks") << "株式会社 大丸松坂屋百貨店 大丸京都店" << true;
    QTest::newRow("法人格 last") << "オックスフォード大学出版局株式会社" << true;
    QTest::newRow("法人格 in one word") << "株式会社ジャパン・エンターテイメント・ネットワーク" << true;
    QTest::newRow("an office of a company") << "株式会社テスト商事 大阪営業所" << true;
    QTest::newRow("a person at a company") << "株式会社テスト商事 総務部 田中 一郎" << false;
    QTest::newRow("a person named like a department") << "服部 半蔵" << false;
    QTest::newRow("a shop's name without a company") << "山田 書店" << false;
}

void TestTypeset::organisationsTold()
{
    QFETCH(QString, name);
    QFETCH(bool, organisation);
    QCOMPARE(PrintMarks::looksCorporate(name), organisation);
}

void TestTypeset::sidewaysWordsFillTheirCells()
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

void TestTypeset::latinAddressAcross()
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

void TestTypeset::digitsClearOfTheirBoxes()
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

void TestTypeset::postcardTooLongIsTold()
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

void TestTypeset::labelsOfTheUsersSize()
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

void TestTypeset::postcardOffsetMovesEverything()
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

void TestTypeset::houseNumbersStayWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at"); // a break before this character
    QTest::addColumn<bool>("allowed");
    QTest::newRow("一番地｜一") << "一番地一" << 3 << false;
    QTest::newRow("三五番地｜の二") << "三五番地の二" << 4 << false;
    QTest::newRow("二番｜三号") << "二番三号" << 2 << false;
    QTest::newRow("一〇｜階") << "一〇階" << 2 << false;
    // A floor or room mark stays with its number (「…タワー二三」｜「Ｆ」 left Ｆ alone).
    QTest::newRow("二三｜Ｆ") << "タワー二三Ｆ" << 5 << false;
    QTest::newRow("23｜F") << "タワー23F" << 5 << false;
    QTest::newRow("一号｜棟") << "一号棟" << 2 << false;
    QTest::newRow("番地｜the building") << "一番地ビル" << 3 << true;
    QTest::newRow("丁目｜the block number") << "一丁目二番" << 3 << true;
}

void TestTypeset::fullWidthLatinStandsUpright()
{
    // Latin typed full-width (ＡＢＣマンション) stands upright, a letter a cell, as printing
    // services set it; typed half-width it is a word turned sideways, as before.
    const QFont font("ＭＳ 明朝");
    const auto full = Vertical::cells(QStringLiteral("ＡＢＣマンション"), Vertical::Style(), font);
    QCOMPARE(full.size(), 8);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(full[i].kind, Vertical::Cell::Upright);
        QCOMPARE(full[i].text, QString(QChar(0xFF21 + i)));
    }
    const auto half = Vertical::cells(QStringLiteral("ABCマンション"), Vertical::Style(), font);
    QCOMPARE(half.first().kind, Vertical::Cell::Sideways);
    QCOMPARE(half.first().text, QStringLiteral("ABC"));
}

void TestTypeset::houseNumbersStayWhole()
{
    QFETCH(QString, text);
    QFETCH(int, at);
    QFETCH(bool, allowed);
    const auto cells = Vertical::cells(text, Vertical::Style(), QFont("ＭＳ 明朝"));
    QCOMPARE(AddressLayout::breakPenalty(cells, at) >= 0, allowed);
}

void TestTypeset::columnsBreakWell_data()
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

void TestTypeset::columnsBreakWell()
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

void TestTypeset::householdBesideItsName_data()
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

void TestTypeset::householdBesideItsName()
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

void TestTypeset::businessAndHousehold()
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

void TestTypeset::buildingStartsPastTheFloor()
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

void TestTypeset::placeNamesStayWhole_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<qreal>("length"); // mm, the first column's
    // Real places of Japan Post's data (tests/data/postal): Kyoto's street and direction before the
    // town, a town with の and a numeral-like name, laid out short enough to need breaks.
    QTest::newRow("河原町通") << "京都府京都市中京区河原町通三条上る下丸屋町四〇三番地" << 60.0;
    QTest::newRow("丸の内") << "東京都千代田区丸の内一丁目九番一号　グラントウキョウノースタワー" << 60.0;
    QTest::newRow("大字石塚") << "福島県郡山市石塚一一一番地" << 30.0;
}

void TestTypeset::placeNamesStayWhole()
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

void TestTypeset::senderFitsWithItsBuilding()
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

void TestTypeset::numbersWithTens_data()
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

void TestTypeset::numbersWithTens()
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

void TestTypeset::listPaginates()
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

void TestTypeset::wrapsAcrossAtGoodPlaces_data()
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

void TestTypeset::wrapsAcrossAtGoodPlaces()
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

void TestTypeset::printsFromCommandLine_data()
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
    // Named first, then left out unless asked for; printed when asked, it still stays on the paper.
    QTest::newRow("label that does not fit")
        << QStringList{"--kind", "labels12", "--key2", "長い"} << 1 << 0 << QStringList{}
        << "読める大きさの文字で収まらない 1 件は印刷しません（--force で印刷します）";
    QTest::newRow("card that does not fit")
        << QStringList{"--key2", "長い"} << 1 << 0 << QStringList{} << "収まりません: ID 6  株式会社長長";
    QTest::newRow("label that does not fit, asked for")
        << QStringList{"--kind", "labels12", "--key2", "長い", "--force"} << 4 << 1 << QStringList{"長長"}
        << "住所か氏名が長すぎます";
    QTest::newRow("card that does not fit, asked for")
        << QStringList{"--key2", "長い", "--force"} << 4 << 1 << QStringList{"長長"} << "収まりません: ID 6  株式会社長長";
    QTest::newRow("unknown kind") << QStringList{"--kind", "poster"} << 2 << 0 << QStringList{}
                                  << "--kind に poster は使えません（postcard、";
    QTest::newRow("nothing selected") << QStringList{"--key1", "誰も"} << 1 << 0 << QStringList{}
                                      << "印刷する住所がありません";
}

void TestTypeset::printsFromCommandLine()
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
    // Printed though it does not fit, nothing is off the paper: a postcard's or an A4 sheet's.
    if (!args.contains("--force"))
        return;
    const QRectF paper = args.contains("labels12") ? QRectF(0, 0, 595.3, 841.9) : QRectF(0, 0, 283.5, 419.6);
    for (const auto& page : words)
        for (const Word& w : page)
            QVERIFY2(paper.contains(w.box), qPrintable(w.text + " leaves the paper"));
}

// The PDF's text holds what was drawn, characters beyond the first plane (𠮷, from IPAmj明朝)
// and the variants of ideographic variation sequences with their selectors, so that a search
// of the PDF for 𠮷田 finds the card; the file stays whole (an update appended to Qt's).
namespace {

// `nurabe print` on `book` with the settings under `config`, without a display (none is needed
// to print to a file): its exit code (-1 when it did not end), and what it said in *err.
int nurabePrint(const QString& book, const QString& config, const QStringList& args, QString* err = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.insert("XDG_CONFIG_HOME", config);
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe", QStringList{"print", "--book", book} + args);
    if (!p.waitForFinished(60000))
        return -1;
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

} // namespace

void TestTypeset::everyDrawnCharacterInTheText()
{
    const QStringList names{"𠮷田 茂", "𩸽 太郎", "渡邉\U000E0112 花子", "葛\U000E0102城 一郎"};
    Book book;
    for (const QString& n : names)
        book.insert({"", n, "100-0001", "東京都千代田区千代田1-1"});
    QTemporaryDir conf;
    const QString pdf = book.dir.path() + "/out.pdf";
    QCOMPARE(nurabePrint(book.path, conf.path(), {"--pdf", pdf, "--postal-data", book.dir.path() + "/none.db"}), 0);
    QProcess text;
    text.start("pdftotext", {"-raw", pdf, "-"});
    QVERIFY(text.waitForFinished(30000));
    QCOMPARE(text.exitCode(), 0);
    const QString read = QString::fromUtf8(text.readAllStandardOutput()).remove(QRegularExpression("\\s"));
    for (const QString& n : names)
        QVERIFY2(read.contains(QString(n).remove(' ')), qPrintable(n + " not in " + read));
    QProcess info;
    info.start("pdfinfo", {pdf});
    QVERIFY(info.waitForFinished(30000));
    QCOMPARE(info.exitCode(), 0);
    QVERIFY(info.readAllStandardOutput().contains("Pages:           4"));
}

void TestTypeset::envelopeBacks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSizeF>("paper"); // mm
    QTest::newRow("長形3号") << "envelope3" << QSizeF(120, 235);
    QTest::newRow("長形4号") << "envelope4" << QSizeF(90, 205);
    QTest::newRow("角形2号") << "kaku2" << QSizeF(240, 332);
}

// The backs of envelopes: the sender, one back for each envelope chosen; on a 長形 the address
// right of the seam and the name left of it, both in the lower half, the date at the upper left;
// on a 角形2号 the same across, in its lower part. Not for what has no back of its own.
void TestTypeset::envelopeBacks()
{
    QFETCH(QString, kind);
    QFETCH(QSizeF, paper);
    constexpr qreal kPt = 72.0 / 25.4; // points to the millimetre
    Book book(Rows{{"ｱｵｷ", "青木", "100-0001", "東京都千代田区千代田一－一"},
                   {"ｲﾄｳ", "伊藤", "530-0001", "大阪府大阪市北区梅田一－一"}});
    QTemporaryDir conf;
    Settings settings(conf.path() + "/NURABE");
    settings.save("NURABERP", "Sender", "Name", "山田 太郎");
    settings.save("NURABERP", "Sender", "Postal", "1540015");
    settings.save("NURABERP", "Sender", "Address", "東京都世田谷区桜新町二丁目25番3号 コーポ桜新町201");
    const QString pdf = book.dir.path() + "/back.pdf";
    const auto nurabe = [&](const QStringList& args, QString* err = nullptr) {
        return nurabePrint(book.path, conf.path(), args, err);
    };
    QString err;
    QCOMPARE(nurabe({"--kind", kind, "--back", "--date", "令和九年一月四日", "--pdf", pdf}, &err), 0);
    const auto pages = pdfWords(pdf);
    QCOMPARE(pages.size(), 2);
    const QRectF page(QPointF(0, 0), paper * kPt);
    QString all;
    for (const Word& w : pages[0]) {
        QVERIFY2(page.contains(w.box), qPrintable(w.text + " leaves the paper"));
        all += w.text;
    }
    // (Read back a glyph at a time, columns side by side interleave: the characters are compared.)
    for (QChar c : QStringLiteral("山田太郎世田谷区桜新町二丁目番号コポ令和九年一月四日"))
        QVERIFY2(all.contains(c), qPrintable(QString(c) + " not in " + all));
    QVERIFY2(!all.contains("青木") && !all.contains("千代田"), qPrintable(all)); // the recipient is on the front
    const qreal seam = paper.width() / 2 * kPt, middle = paper.height() / 2 * kPt;
    // The name is the larger type; the address's is the smallest below the middle.
    qreal addressEm = 1e9;
    for (const Word& w : pages[0])
        if (w.box.center().y() > middle)
            addressEm = std::min(addressEm, std::max(w.box.width(), w.box.height()));
    for (const Word& w : pages[0]) {
        // Above the middle only the date, at the left.
        if (w.box.center().y() < middle) {
            QVERIFY2(QStringLiteral("令和九年一月四日").contains(w.text) && w.box.center().x() < seam,
                     qPrintable(w.text + " above the middle"));
            continue;
        }
        if (kind == "kaku2")
            continue;
        const bool name = std::max(w.box.width(), w.box.height()) > 1.15 * addressEm;
        QVERIFY2(name ? w.box.right() < seam : w.box.left() > seam, qPrintable(w.text + " on the wrong side"));
    }
    QCOMPARE(nurabe({"--kind", "postcard", "--back", "--pdf", pdf}, &err), 2);
    QVERIFY2(err.contains("--back は封筒"), qPrintable(err));
}

QTEST_MAIN(TestTypeset)
#include "tst_typeset.moc"
