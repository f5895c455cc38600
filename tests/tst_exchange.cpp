// Addresses in and out: round trips through every format of ours on awkward records, the
// outside dialects read from small hand-written samples, and bad input that changes nothing.
#include "Fixture.h"

#include "cli/Command.h"
#include "cli/ExitCode.h"
#include "exchange/Address.h"
#include "exchange/Exchange.h"
#include "exchange/TextCodec.h"
#include "exchange/VCard.h"
#include "reading/NameReading.h"
#include "store/Database.h"
#include "transfer/BookExchange.h"

#include <QBuffer>
#include <QDir>
#include <QtTest>

namespace {

QByteArray sample(const QString& name)
{
    QFile f(qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/data/" + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no sample %s", qPrintable(name));
    return f.readAll();
}

// Field values for fields 1..15, as Book::insert takes them.
Rows awkwardRecords()
{
    const QString mb = QString(1024 * 1024 / 3, QChar(0x4F4F)); // a megabyte of UTF-8
    return {
        {"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田１－１", "taro@example.jp", "03-1234-5678",
         "090-1234-5678", "", "", "", "①髙﨑～−", "", "", "友人", "東京"},
        {"ｽｽﾞｷ　ﾊﾅｺ", "鈴木 花子", "", "大阪府\"梅田\",1,2\r\n改行あり\\ｃ", "", "", "", "06-0000-0000", "", "内線;12",
         "", "", "", "仕事,取引先", "a\\b"},
        {"", "😀 絵文字さん", "", "", "", "", "", "", "", "", "", "行頭の空白 ", " 行末の空白", "", ""},
        {" ﾖﾐ", "", "", mb, "", "", "", "", "03-0000", "", "", "", "", "", ""},
        {},
    };
}

// A book with the awkward records, and one NULL field where a file made elsewhere has them.
void fill(Book& book)
{
    for (const QStringList& r : awkwardRecords())
        book.insert(r);
    sqlite3* db = book.connect();
    sqlite3_exec(db, "UPDATE 個人住所録 SET 予備３ = NULL, 郵便番号 = NULL WHERE 個人住所録ID = 5", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
}

QByteArray exported(const Book& book, Exchange::Format f, BookExchange::ExportOutcome* o = nullptr)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const BookExchange::ExportOutcome r =
        BookExchange::write(book.path, book.password, BookExchange::selection({}, {}, BookExchange::ById),
                            Exchange::Writer(f, Kana::AsStored), out);
    if (o)
        *o = r;
    return out.data();
}

int run(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr, const QByteArray& in = {})
{
    QBuffer i, o, e;
    i.setData(in);
    i.open(QIODevice::ReadOnly);
    o.open(QIODevice::WriteOnly);
    e.open(QIODevice::WriteOnly);
    Io io{i, o, e};
    const int code = Command::main(args, io);
    if (out)
        *out = o.data();
    if (err)
        *err = e.data();
    return code;
}

} // namespace

class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void cp932RefusesWhatItCannotHold();
    void foldsWithoutSplittingCharacters();
    void cardFromBytesIsCardFromText();
    void readsOutsideDialects_data();
    void readsOutsideDialects();
    void unreadableCardSkipped();
    void filledValuesWin();
    void formulasGuardedOnlyForSpreadsheets_data();
    void formulasGuardedOnlyForSpreadsheets();
    void badInputChangesNothing_data();
    void badInputChangesNothing();
    void lookAlikesSkipped();
    void cancelLeavesBookAsItWas();
    void readingsConverted();
    void mergeKeepsWhatWeDoNotMap_data();
    void mergeKeepsWhatWeDoNotMap();
    void editsGoInPlace_data();
    void editsGoInPlace();
    void namesSplitOnlyWhenTheyAreTwoWords_data();
    void namesSplitOnlyWhenTheyAreTwoWords();
    void commandLineRoundTrip();
    void addressPartsJoined_data();
    void addressPartsJoined();
    void addressSplitByItsEndings_data();
    void addressSplitByItsEndings();
    void fieldsFromOtherPrograms_data();
    void fieldsFromOtherPrograms();
    void labelledNumberEditedInPlace();
    void latinNamesKeepTheirOrder_data();
    void latinNamesKeepTheirOrder();
    void encodingNamedByTheUser_data();
    void duplicatesMergedByScript_data();
    void duplicatesMergedByScript();
    void encodingNamedByTheUser();
    void encodingFoundFromTheWholeFile_data();
    void encodingFoundFromTheWholeFile();
    void lookAlikesAsPeopleType_data();
    void lookAlikesAsPeopleType();
    void otherProgramsEditsWinOverOurTwins_data();
    void otherProgramsEditsWinOverOurTwins();
    void companyAndHouseholdOnCards_data();
    void companyAndHouseholdOnCards();
    void readingsSuggested_data();
    void readingsSuggested();
    void readingsRightOnRealNames();
    void readingsFilledByCommand();
};

void TestExchange::roundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("password");
    QTest::newRow("vCard 3.0") << int(Exchange::VCard3) << "";
    QTest::newRow("vCard 4.0") << int(Exchange::VCard4) << "";
    QTest::newRow("CSV, UTF-8") << int(Exchange::OurCsv) << "";
    QTest::newRow("vCard 3.0 from an encrypted book") << int(Exchange::VCard3) << "鍵";
}

void TestExchange::roundTrip()
{
    QFETCH(int, format);
    QFETCH(QString, password);
    Book from(Rows{}, password);
    fill(from);
    BookExchange::ExportOutcome o;
    const QByteArray file = exported(from, Exchange::Format(format), &o);
    QCOMPARE(o.kind, BookExchange::ExportOutcome::Exported);
    // The record with nothing in it is no contact: left out, and counted.
    QCOMPARE(o.records, 4);
    QCOMPARE(o.blank, 1);
    const ReadResult r = Exchange::read(file);
    QVERIFY(!r.fatal);
    QCOMPARE(r.unreadable, 0);
    QCOMPARE(r.contacts.size(), 4);
    Book to;
    auto db = Database::open(to.path, QString(), Database::Shared);
    QCOMPARE(BookExchange::add(*db, r.contacts, {}).added, 4);
    // Every value of the 15 text fields, byte for byte (a NULL comes back empty).
    const Rows a = from.rows().mid(0, 4), b = to.rows();
    QCOMPARE(b.size(), a.size());
    for (int i = 0; i < a.size(); ++i)
        for (int f = 1; f < 16; ++f)
            QVERIFY2(a[i][f].toUtf8() == b[i][f].toUtf8(),
                     qPrintable(QStringLiteral("record %1, field %2: %3").arg(i + 1).arg(f).arg(b[i][f].left(40))));
}

void TestExchange::cp932RefusesWhatItCannotHold()
{
    Book book;
    fill(book);
    BookExchange::ExportOutcome o;
    exported(book, Exchange::OurCsvCp932, &o);
    QCOMPARE(o.kind, BookExchange::ExportOutcome::Refused);
    QCOMPARE(o.refused.record, 3);
    QCOMPARE(o.refused.field, QStringLiteral("氏名"));
    QVERIFY(o.refused.message.contains("😀"));
    // Without the emoji, the JIS-style characters go out as CP932's own and come back so.
    sqlite3* db = book.connect();
    sqlite3_exec(db, "DELETE FROM 個人住所録 WHERE 個人住所録ID = 3", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const QByteArray file = exported(book, Exchange::OurCsvCp932, &o);
    QCOMPARE(o.kind, BookExchange::ExportOutcome::Exported);
    QVERIFY(!TextCodec::isValidUtf8(file));
    const ReadResult r = Exchange::read(file);
    QCOMPARE(r.encoding, QStringLiteral("Shift_JIS (CP932)"));
    QCOMPARE(r.contacts[0][Contact::Spare1], QStringLiteral("①髙﨑～－")); // the minus as CP932 writes it
    QCOMPARE(r.contacts[1][Contact::Address], QStringLiteral("大阪府\"梅田\",1,2\r\n改行あり\\ｃ"));
}

void TestExchange::foldsWithoutSplittingCharacters()
{
    Contact c;
    c[Contact::Name] = QString(100, QChar(0x3042)) + "abc";
    const QByteArray card = VCard::write(c, {});
    for (const QByteArray& line : card.split('\n')) {
        QVERIFY(line.size() <= 76); // 75 octets and the CR
        QVERIFY(TextCodec::isValidUtf8(line));
    }
    QCOMPARE(VCard::read(card).contacts.value(0)[Contact::Name], c[Contact::Name]);
}

// An export writes cards and rows from the book's bytes; a sync writes cards from text. Both
// must give the same, and bytes that are not UTF-8 (a file written by another tool) must come out as
// the replacement character text makes of them, never as they are.
void TestExchange::cardFromBytesIsCardFromText()
{
    Rows records = awkwardRecords();
    records << QStringList{"ﾔﾏﾀﾞ", "not UTF-8", "", "", "", "", "", "", "", "", "", "", "", "", ""};
    for (qsizetype i = 0; i < records.size(); ++i) {
        QByteArray utf8[Contact::FieldCount];
        ContactBytes bytes;
        Contact text;
        for (int f = 0; f < Contact::FieldCount; ++f) {
            utf8[f] = records[i].value(f).toUtf8();
            if (i == records.size() - 1 && f == Contact::Name)
                utf8[f] = "bad \xff\xfe bytes";
            bytes.fields[f] = utf8[f];
            text.fields[f] = QString::fromUtf8(utf8[f]);
        }
        const Exchange::Writer writers[] = {
            {Exchange::VCard3, Kana::AsStored}, {Exchange::VCard4, Kana::Hiragana},
            {Exchange::OurCsv, Kana::AsStored}, {Exchange::OurCsvCp932, Kana::AsStored, true},
            {Exchange::OurCsv, Kana::Katakana}, {Exchange::GoogleCsv, Kana::AsStored}};
        for (const Exchange::Writer& w : writers) {
            QByteArray fromBytes, fromText;
            Issue refused;
            QVERIFY(w.add(bytes, i + 1, int(i + 1), &fromBytes, &refused));
            QVERIFY(w.add(text, i + 1, int(i + 1), &fromText, &refused));
            QCOMPARE(fromBytes, fromText);
            QVERIFY(QByteArrayView(fromBytes).isValidUtf8());
        }
    }
}

void TestExchange::readsOutsideDialects_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<Rows>("expected"); // reading, name, postal, address, e-mail, home, mobile, fax, work, keys
    QTest::addColumn<int>("extras");
    QTest::newRow("vCard 2.1 from a phone, Shift_JIS, quoted-printable")
        << "phone-2.1-sjis.vcf"
        << "vCard 2.1"
        << "Shift_JIS (CP932)"
        << Rows{{"ｼﾅｶﾞﾜ ｲﾁﾛｳ", "品川 一郎", "140-0002", "東京都品川区東品川１－２－３　テストビル５階",
                 "ichiro@example.jp", "03-1111-2222", "090-3333-4444", "", "", "", ""},
                {"ｵｵｻｷ ﾊﾅ", "大崎 花", "", "", "", "", "", "03-5555-6666", "", "", ""}}
        << 0;
    QTest::newRow("vCard 3.0 as Apple writes it")
        << "apple-3.0.vcf"
        << "vCard 3.0"
        << "UTF-8"
        << Rows{{"ﾒｸﾞﾛ ｼﾞﾛｳ", "目黒 次郎", "153-0051", "東京都目黒区上目黒１－２－３", "jiro@example.jp", "",
                 "080-1234-0000", "", "03-9999-0000", "友人", "テニス"}}
        << 3;
    QTest::newRow("vCard 3.0, SORT-STRING, folded")
        << "google-3.0.vcf"
        << "vCard 3.0"
        << "UTF-8" << Rows{{"ｼﾌﾞﾔ ｻﾌﾞﾛｳ", "渋谷 三郎", "", "", "", "03-2222-3333", "", "", "", "", ""}} << 1;
    QTest::newRow("vCard 4.0, SORT-AS and PHONETIC")
        << "rfc-4.0.vcf"
        << "vCard 4.0"
        << "UTF-8"
        << Rows{{"ｼﾝｼﾞｭｸ ｼﾛｳ", "新宿 四郎", "", "", "shiro@example.jp", "", "+81-90-0000-1111", "", "", "", ""},
                {"ｲｹﾌﾞｸﾛ ｺﾞﾛｳ", "池袋 五郎", "171-0021", "東京都豊島区西池袋１－１", "", "", "", "", "", "", ""}}
        << 0;
    QTest::newRow("Google CSV") << "google.csv"
                                << "Google 連絡先 CSV"
                                << "UTF-8 (BOM)"
                                << Rows{{"ｳｴﾉ ﾛｸﾛｳ", "上野 六郎", "0110-0007", "東京都台東区上野公園１",
                                         "rokuro@example.jp", "0012-345-678", "090-6666-0000", "", "", "家族", ""}}
                                << 2;
    QTest::newRow("Outlook CSV") << "outlook.csv"
                                 << "Outlook CSV"
                                 << "Shift_JIS (CP932)"
                                 << Rows{{"ﾊﾗｼﾞｭｸ ﾅﾅｺ", "原宿 七子", "150-0001", "東京都渋谷区神宮前１－１",
                                          "nanako@example.jp", "03-7777-0000", "", "03-7777-0001", "03-7777-0002",
                                          "仕事", "近所"}}
                                 << 0;
    QTest::newRow("Outlook CSV, Japanese headers")
        << "outlook-ja.csv"
        << "Outlook CSV"
        << "Shift_JIS (CP932)"
        << Rows{{"ﾖﾖｷﾞ ﾊﾁﾛｳ", "代々木 八郎", "151-0053", "東京都渋谷区代々木１－２", "hachiro@example.jp",
                 "03-8888-0000", "090-8888-0000", "", "", "趣味", ""}}
        << 0;
    // Cards other projects test with (real/README.md says whose): a typed home number before an
    // untyped one, the home address before the others, a street's own comma kept single.
    QTest::newRow("Evolution") << "real/ezvcard-evolution.vcf"
                               << "vCard 3.0"
                               << "UTF-8"
                               << Rows{{"", "Mr. John Richter, James Doe Sr.", "12345",
                                        "15 Crescent moon drive, Albaney, New York", "john.doe@ibm.com", "",
                                        "905-666-1234", "", "905-555-1234", "VIP", ""}}
                               << 6;
    QTest::newRow("Apple Address Book") << "real/ezvcard-mac-address-book.vcf"
                                        << "vCard 3.0"
                                        << "UTF-8"
                                        << Rows{{"Dow Jon", "Mr. John Richter,James Doe Sr.", "12345",
                                                 "Silicon Alley 5, New York, New York", "john.doe@ibm.com",
                                                 "905-666-1234", "905-555-1234", "905-888-1234", "905-777-1234", "",
                                                 ""}}
                                        << 11; // Jenny, the spouse, shares the card
    QTest::newRow("Gmail, several") << "real/ezvcard-gmail-list.vcf"
                                    << "vCard 3.0"
                                    << "UTF-8"
                                    << Rows{{"", "Arnold Smith", "", "", "asmithk@gmail.com", "", "", "", "", "", ""},
                                            {"", "Chris Beatle", "", "", "chrisy55d@yahoo.com", "", "", "", "", "", ""},
                                            {"", "Doug White", "", "", "dwhite@gmail.com", "", "", "", "", "", ""}}
                                    << 0;
    QTest::newRow("Gmail, every field") << "real/ezvcard-gmail-single.vcf"
                                        << "vCard 3.0"
                                        << "UTF-8"
                                        << Rows{{"ThePhoneticLastName ThePhoneticFirstName", "VCard Test", "10011",
                                                 "112 Main St, NY, New York", "email@example.com", "5555551112",
                                                 "5555551115", "5555551117", "5555551113", "", ""}}
                                        << 21; // Name2, the spouse, too
    QTest::newRow("DAVx5") << "real/vcard4android-allfields-3.0.vcf"
                           << "vCard 3.0"
                           << "UTF-8"
                           << Rows{{"Laastnehm Förstnehm", "Ämi Display", "27613-3502",
                                    "6544 Battleford Drive, Raleigh, NC", "private@example.com", "+49 1234 56788", "",
                                    "+1-800-MYFAX", "", "A", "B'C"}}
                           << 10; // a co-worker named, kept apart
    QTest::newRow("Windows Address Book, 2.1, quoted-printable UTF-8")
        << "real/vcards-windows-address-book-2.1.vcf"
        << "vCard 2.1"
        << "UTF-8"
        << Rows{{"", "Maxl", "PLZ", "Straße, Ort, Bundesland", "privat@folker-kinzel.de", "Tel privat", "Handy",
                 "Fax privat", "Tel geschäftlich", "", ""}}
        << 15; // its two LABELs (the home's and the work's printed addresses) among them
    QTest::newRow("Thunderbird CardBook, 4.0")
        << "real/vcards-thunderbird-cardbook-4.0.vcf"
        << "vCard 4.0"
        << "UTF-8"
        << Rows{{"", "Möhrke Marina", "", "", "info@kinderland-hhm.de", "", "", "034441/ 39 23 34", "034441/ 2 22 67",
                 "", ""},
                {"", "Dr. Max Horst Mustermann jr. Maxl SED", "06779", "Priorauer Str. 32, Raguhn, Sachsen-Anhalt",
                 "privat@freenet.de", "Privattelefon", "Mobil", "Fax privat", "Diensttelefon", "", ""}}
        << 20;
    QTest::newRow("KDE, VERSION last") << "real/kcontacts-vcard13.vcf"
                                       << "vCard 3.0"
                                       << "UTF-8"
                                       << Rows{{"", "Test User", "", "", "thejoe@abc.com", "", "", "", "", "", ""}}
                                       << 3;
}

void TestExchange::formulasGuardedOnlyForSpreadsheets_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("guarded"); // a spreadsheet opens it
    QTest::addColumn<bool>("phones");  // it has a column for the home's telephone
    QTest::newRow("Google") << int(Exchange::GoogleCsv) << true << true;
    QTest::newRow("Outlook") << int(Exchange::OutlookCsv) << true << true;
    QTest::newRow("年賀状 spreadsheet") << int(Exchange::NengaCsv) << true << false;
    QTest::newRow("宛名職人") << int(Exchange::AtenaCsv) << false << true;
    QTest::newRow("完成はがき") << int(Exchange::KanseiCsv) << false << true;
}

void TestExchange::formulasGuardedOnlyForSpreadsheets()
{
    // What a spreadsheet would run as a formula gets an apostrophe where a spreadsheet opens the
    // file, a telephone number never, and the apostrophe comes off again on import.
    QFETCH(int, format);
    QFETCH(bool, guarded);
    QFETCH(bool, phones);
    Contact c;
    c[Contact::Name] = "山田 太郎";
    c[Contact::HomeTel] = "+1 404 555 1212";
    c[Contact::Address] = "=HYPERLINK(1)";
    const Exchange::Writer w(Exchange::Format(format), Kana::AsStored);
    QByteArray file = w.begin(), row;
    Issue refused;
    QVERIFY(w.add(c, 1, 1, &row, &refused));
    file += row;
    QVERIFY2(!file.contains("'+1 404"), file.constData());
    QCOMPARE(file.contains("'=HYPERLINK"), guarded);
    const ReadResult back = Exchange::read(file);
    QCOMPARE(back.contacts.size(), 1);
    if (phones)
        QCOMPARE(back.contacts[0][Contact::HomeTel], QStringLiteral("+1 404 555 1212"));
    QCOMPARE(back.contacts[0][Contact::Address], QStringLiteral("=HYPERLINK(1)"));
}

void TestExchange::filledValuesWin()
{
    // A card holding only a photo is no record; an empty home address never wins over a filled
    // one of the work (as XING writes them).
    const ReadResult photo = Exchange::read(QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nPHOTO;ENCODING=b;TYPE=JPEG:"
                                                       "/9j/4AAQSkZJRgABAQAAAQABAAD\r\nEND:VCARD\r\n"));
    QCOMPARE(photo.contacts.size(), 0);
    QCOMPARE(photo.empty, 1);
    const ReadResult xing = Exchange::read(
        QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Test;Xing\r\nFN:Xing Test\r\nADR;TYPE=home:;;;;;;\r\n"
                   "ADR;TYPE=work:;;Street 1;Hamburg;;20354;Germany\r\nEND:VCARD\r\n"));
    QCOMPARE(xing.contacts.size(), 1);
    QCOMPARE(xing.contacts[0][Contact::Postal], QStringLiteral("20354"));
    QVERIFY2(xing.contacts[0][Contact::Address].contains("Street 1"), qPrintable(xing.contacts[0][Contact::Address]));
    QVERIFY(xing.contacts[0].extras.isEmpty());
}

void TestExchange::readsOutsideDialects()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(QString, encoding);
    QFETCH(Rows, expected);
    QFETCH(int, extras);
    const ReadResult r = Exchange::read(sample(file));
    QVERIFY(!r.fatal);
    QCOMPARE(r.format, format);
    QCOMPARE(r.encoding, encoding);
    QCOMPARE(r.contacts.size(), expected.size());
    int extrasSeen = 0;
    for (int i = 0; i < expected.size(); ++i) {
        const Contact& c = r.contacts[i];
        const QStringList got{c[Contact::Reading], c[Contact::Name],    c[Contact::Postal], c[Contact::Address],
                              c[Contact::Email],   c[Contact::HomeTel], c[Contact::Mobile], c[Contact::HomeFax],
                              c[Contact::WorkTel], c[Contact::Key1],    c[Contact::Key2]};
        QCOMPARE(got, expected[i]);
        extrasSeen += int(c.extras.size());
        // A company, a title and the family named are kept as the record's details.
        const Addressee::Details& d = c.details;
        extrasSeen +=
            int(!d.company.isEmpty() || !d.departments.isEmpty()) + int(!d.title.isEmpty()) + int(d.household.size());
    }
    QCOMPARE(extrasSeen, extras); // a second e-mail, a birthday, a note: listed, not lost

    // An e-mail edited here changes that one line of each card and nothing else.
    if (!format.startsWith("vCard 3") && !format.startsWith("vCard 4"))
        return;
    const auto lines = [](QByteArray card) {
        card.replace("\r\n", "\n").replace("\n ", "").replace("\n\t", "");
        QList<QByteArray> out = card.trimmed().split('\n');
        return QSet<QByteArray>(out.begin(), out.end());
    };
    const QByteArray all = sample(file);
    for (qsizetype from = all.indexOf("BEGIN:VCARD"); from >= 0; from = all.indexOf("BEGIN:VCARD", from + 1)) {
        const QByteArray card = all.mid(from, all.indexOf("END:VCARD", from) + 9 - from);
        Contact c = VCard::read(card).contacts.value(0);
        const QString old = c[Contact::Email];
        c[Contact::Email] = QStringLiteral("changed@example.jp");
        const QByteArray out = VCard::merged(card, c, {3, Kana::AsStored});
        const QSet<QByteArray> before = lines(card), after = lines(out);
        const QSet<QByteArray> gone = QSet<QByteArray>(before).subtract(after);
        const QSet<QByteArray> added = QSet<QByteArray>(after).subtract(before);
        QVERIFY2(gone.size() == (old.isEmpty() ? 0 : 1) && added.size() == 1, out.constData());
        QVERIFY(added.begin()->endsWith(":changed@example.jp"));
        QCOMPARE(VCard::read(out).contacts.value(0).fields, c.fields);
    }
}

void TestExchange::unreadableCardSkipped()
{
    QByteArray file = sample("rfc-4.0.vcf");
    file.replace("FN:新宿 四郎", "FN新宿 四郎");       // a line without its colon
    file += "BEGIN:VCARD\nVERSION:3.0\nFN:途中まで\n"; // cut short
    const ReadResult r = Exchange::read(file);
    // The line without its colon costs that line (named), not the card; the card cut short is
    // left out.
    QCOMPARE(r.contacts.size(), 2);
    QCOMPARE(r.contacts[0][Contact::Name], QStringLiteral("新宿 四郎")); // from N
    QCOMPARE(r.contacts[1][Contact::Name], QStringLiteral("池袋 五郎"));
    QCOMPARE(r.unreadable, 1);
    const int line = int(file.left(file.indexOf("FN新宿")).count('\n')) + 1;
    QCOMPARE(r.issues[0].message,
             QStringLiteral("1 件目の %1 行目は vCard の項目として読めないので飛ばしました。").arg(line));
    QVERIFY(r.issues[1].message.startsWith("3 件目"));
}

void TestExchange::badInputChangesNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7);
    QTest::newRow("binary") << binary << "ではありません";
    QTest::newRow("unterminated quote") << QByteArray("シメイ,氏名\n\"ｱ,青木\n") << "閉じていません";
    QTest::newRow("no known header") << QByteArray("a,b,c\n1,2,3\n") << "形式";
    QTest::newRow("truncated card") << QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:ｱ") << "読めませんでした";
    QByteArray huge = "シメイ,氏名\n";
    huge += QByteArray(100 * 1024 * 1024, 'x');
    QTest::newRow("a 100 MB line") << huge << "長すぎます";
}

void TestExchange::badInputChangesNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    Book book(Rows{{"ｱ", "青木"}});
    const QString file = book.dir.path() + "/in.dat";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QByteArray out, err;
    const int code = run({"import", "--book", book.path, file}, &out, &err);
    QVERIFY2(code == ExitCode::Failed || code == ExitCode::Skipped, qPrintable(QString::number(code)));
    QVERIFY2(QString::fromUtf8(err).contains(says), err.left(300).constData());
    QCOMPARE(book.rows().size(), 1);
}

void TestExchange::lookAlikesSkipped()
{
    Book book(Rows{{"ｱｵｷ", "青木", "", "東京都", "", "03-1"}, {"", "", "", "", "Mail@Example.jp"}});
    Contact same, samePhone, sameMail, other, otherMail;
    same[Contact::Name] = "青木";
    same[Contact::Address] = "東京都";
    samePhone[Contact::Reading] = "ｱｵｷ";
    samePhone[Contact::HomeTel] = "03-1";
    sameMail[Contact::Email] = "mail@example.jp"; // a mail program's card: an address and no name
    other[Contact::Name] = "伊藤";
    otherMail[Contact::Email] = "other@example.jp";
    auto db = Database::open(book.path, QString(), Database::Shared);
    QCOMPARE(BookExchange::lookAlikes(*db, {same, samePhone, sameMail, other, otherMail}),
             QList<qint64>({1, 1, 2, 0, 0}));
    QByteArray out;
    const QByteArray vcf = VCard::write(same, {}) + VCard::write(other, {});
    QCOMPARE(run({"import", "--book", book.path, "-"}, &out, nullptr, vcf), ExitCode::Skipped);
    QCOMPARE(QString::fromUtf8(out).trimmed(), QStringLiteral("追加 1 件、飛ばした 1 件、読めなかった 0 件"));
    QCOMPARE(book.rows().size(), 3);
}

void TestExchange::cancelLeavesBookAsItWas()
{
    Book book(Rows{{"ｱ"}});
    QList<Contact> many(100);
    for (Contact& c : many)
        c[Contact::Name] = "取り込み";
    auto db = Database::open(book.path, QString(), Database::Shared);
    const BookExchange::ImportOutcome o = BookExchange::add(*db, many, {}, [](int done) { return done < 50; });
    QVERIFY(o.cancelled);
    QCOMPARE(o.added, 0);
    QCOMPARE(book.rows().size(), 1);
}

void TestExchange::mergeKeepsWhatWeDoNotMap_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QByteArray>("version");
    // A phone's card: a folded photo, a birthday, a labelled number, two mobiles, a work address
    // before the home one, its own UID. Bare LF line ends, as an XML layer may leave them.
    const QByteArray body =
        "UID:phone-1234\n"
        "FN:山田 太郎\n"
        "N:山田;太郎;;;\n"
        "X-PHONETIC-LAST-NAME:やまだ\n"
        "X-PHONETIC-FIRST-NAME:たろう\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQk\n"
        " KDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/yQALCAABAAEBAREA/8wABgAQEAX/2gAIAQEAAD8A0s8g/9k=\n"
        "BDAY:1980-01-02\n"
        "item1.TEL:03-0000-0000\n"
        "item1.X-ABLabel:実家\n"
        "TEL;TYPE=CELL:090-1111-1111\n"
        "TEL;TYPE=CELL:090-2222-2222\n"
        "ADR;TYPE=WORK:;;丸の内1-1;千代田区;東京都;100-0005;\n"
        "ADR;TYPE=HOME:;;梅田1-1;大阪市北区;大阪府;530-0001;\n"
        "X-UNKNOWN-THING:keep me\n";
    QTest::newRow("3.0") << "BEGIN:VCARD\nVERSION:3.0\n" + body + "END:VCARD\n" << QByteArray("VERSION:3.0");
    QTest::newRow("4.0") << "BEGIN:VCARD\nVERSION:4.0\n" + body + "END:VCARD\n" << QByteArray("VERSION:4.0");
}

void TestExchange::mergeKeepsWhatWeDoNotMap()
{
    QFETCH(QByteArray, card);
    QFETCH(QByteArray, version);
    Contact c = VCard::read(card).contacts.value(0);
    QCOMPARE(c[Contact::Mobile], QStringLiteral("090-1111-1111"));
    c[Contact::Name] = QStringLiteral("山田 太郎次");
    c[Contact::Mobile] = QStringLiteral("080-3333-3333");
    c[Contact::Key1] = QStringLiteral("友人");
    const QByteArray out = VCard::merged(card, c, {3, Kana::AsStored});
    QVERIFY(out.startsWith("BEGIN:VCARD\r\n" + version + "\r\n"));
    QVERIFY(out.endsWith("END:VCARD\r\n"));
    // What we do not map, byte for byte once unfolded; what we map, once and new.
    const QByteArray unfolded = QByteArray(out).replace("\r\n ", "");
    for (const char* kept :
         {"UID:phone-1234\r\n", "BDAY:1980-01-02\r\n", "item1.TEL:03-0000-0000\r\n", "item1.X-ABLabel:実家\r\n",
          "TEL;TYPE=CELL:090-2222-2222\r\n", "ADR;TYPE=WORK:;;丸の内1-1;千代田区;東京都;100-0005;\r\n",
          "X-UNKNOWN-THING:keep me\r\n",
          "KDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/yQALCAABAAEBAREA/8wABgAQEAX/2gAIAQEAAD8A0s8g/9k=\r\n"})
        QVERIFY2(unfolded.contains(kept), kept);
    QCOMPARE(unfolded.count("FN:"), 1);
    QCOMPARE(unfolded.count("090-1111-1111"), 0);
    QCOMPARE(unfolded.count("梅田"), 1);
    const Contact back = VCard::read(out).contacts.value(0);
    QCOMPARE(back.fields, c.fields);
    // Merging what came back changes nothing more.
    QCOMPARE(VCard::merged(out, back, {3, Kana::AsStored}), out);
}

void TestExchange::editsGoInPlace_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<QByteArray>>("wanted"); // lines of the merged card, unfolded
    QTest::addColumn<QList<QByteArray>>("gone");
    const auto card = [](int version, const QByteArray& body) {
        return "BEGIN:VCARD\r\nVERSION:" + QByteArray::number(version) + ".0\r\n" + body + "END:VCARD\r\n";
    };
    // An iPhone's card: numbers and addresses in groups with their labels.
    const QByteArray iphone =
        card(3, "N:山田;太郎;;;\r\nFN:山田 太郎\r\n"
                "item1.TEL;type=pref:03-0000-0000\r\nitem1.X-ABLabel:_$!<Home>!$_\r\n"
                "item2.ADR;type=HOME;type=pref:;;千代田1-1;千代田区;東京都;100-0001;日本\r\nitem2.X-ABADR:jp\r\n"
                "item3.EMAIL;type=INTERNET:taro@example.jp\r\nEMAIL;type=INTERNET;type=WORK:taro@example.com\r\n"
                "X-PHONETIC-LAST-NAME:やまだ\r\nX-PHONETIC-FIRST-NAME:たろう\r\nCATEGORIES:友人,仕事,趣味\r\n");
    QTest::newRow("labelled number") << iphone << int(Contact::HomeTel) << "03-1111-2222"
                                     << QList<QByteArray>{"item1.TEL;type=pref:03-1111-2222",
                                                          "item1.X-ABLabel:_$!<Home>!$_"}
                                     << QList<QByteArray>{"TEL;TYPE=HOME"};
    QTest::newRow("structured address")
        << iphone << int(Contact::Address) << "東京都千代田区千代田1-2 ＡＢＣビル3F"
        << QList<QByteArray>{"item2.ADR;type=HOME;type=pref:;;千代田1-2 ＡＢＣビル3F;千代田区;東京都;100-0001;日本",
                             "item2.X-ABADR:jp"}
        << QList<QByteArray>{};
    QTest::newRow("address of another town")
        << iphone << int(Contact::Address) << "大阪府大阪市北区梅田1-1"
        << QList<QByteArray>{"item2.ADR;type=HOME;type=pref:;;大阪府大阪市北区梅田1-1;;;100-0001;日本"}
        << QList<QByteArray>{};
    QTest::newRow("postal code")
        << iphone << int(Contact::Postal) << "100-0002"
        << QList<QByteArray>{"item2.ADR;type=HOME;type=pref:;;千代田1-1;千代田区;東京都;100-0002;日本"}
        << QList<QByteArray>{};
    QTest::newRow("e-mail cleared") << iphone << int(Contact::Email) << ""
                                    << QList<QByteArray>{"EMAIL;type=INTERNET;type=WORK:taro@example.com"}
                                    << QList<QByteArray>{"taro@example.jp"};
    QTest::newRow("number cleared") << iphone << int(Contact::HomeTel) << ""
                                    << QList<QByteArray>{"item1.X-ABLabel:_$!<Home>!$_"}
                                    << QList<QByteArray>{"03-0000-0000"};
    QTest::newRow("reading in the card's hiragana")
        << iphone << int(Contact::Reading) << "ﾔﾏﾀﾞ ｼﾞﾛｳ"
        << QList<QByteArray>{"X-PHONETIC-LAST-NAME:やまだ", "X-PHONETIC-FIRST-NAME:じろう"}
        << QList<QByteArray>{"ﾔﾏﾀﾞ"};
    QTest::newRow("first key, further categories kept")
        << iphone << int(Contact::Key1) << "家族" << QList<QByteArray>{"CATEGORIES:家族,仕事,趣味"}
        << QList<QByteArray>{};
    const QByteArray western = card(3, "N:Doe;John;Richter,James;Mr.;Sr.\r\nFN:Mr. John Richter James Doe Sr.\r\n");
    QTest::newRow("five-part name") << western << int(Contact::Name) << "Mr. Jon Richter James Doe Sr."
                                    << QList<QByteArray>{"N:Doe;Jon;Richter,James;Mr.;Sr.",
                                                         "FN:Mr. Jon Richter James Doe Sr."}
                                    << QList<QByteArray>{};
    const QByteArray v4 = card(
        4,
        "FN:山田 花子\r\nN;SORT-AS=\"やまだ,はなこ\":山田;花子;;;\r\nTEL;VALUE=uri;TYPE=cell:tel:+81-90-0000-0000\r\n");
    QTest::newRow("4.0 number as a URI") << v4 << int(Contact::Mobile) << "+81-90-1111-2222"
                                         << QList<QByteArray>{"TEL;VALUE=uri;TYPE=cell:tel:+81-90-1111-2222",
                                                              "N;SORT-AS=\"やまだ,はなこ\":山田;花子;;;"}
                                         << QList<QByteArray>{};
    QTest::newRow("4.0 family name") << v4 << int(Contact::Name) << "佐藤 花子"
                                     << QList<QByteArray>{"N;SORT-AS=\"やまだ,はなこ\":佐藤;花子;;;"}
                                     << QList<QByteArray>{};
    QTest::newRow("4.0 reading given by the card")
        << v4 << int(Contact::Reading) << "ｻﾄｳ ﾊﾅｺ" << QList<QByteArray>{"N;SORT-AS=\"さとう,はなこ\":山田;花子;;;"}
        << QList<QByteArray>{"X-PHONETIC"};
    QTest::newRow("a field the card lacked")
        << v4 << int(Contact::HomeFax) << "03-2222-3333"
        << QList<QByteArray>{"TEL;TYPE=home,fax:03-2222-3333", "TEL;VALUE=uri;TYPE=cell:tel:+81-90-0000-0000"}
        << QList<QByteArray>{};
}

void TestExchange::editsGoInPlace()
{
    QFETCH(QByteArray, card);
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QList<QByteArray>, wanted);
    QFETCH(QList<QByteArray>, gone);
    Contact c = VCard::read(card).contacts.value(0);
    c.fields[field] = value;
    const QByteArray out = VCard::merged(card, c, {3, Kana::AsStored});
    // A second e-mail of the card takes the place of the one emptied here.
    if (QTest::currentDataTag() == QByteArray("e-mail cleared"))
        c[Contact::Email] = QStringLiteral("taro@example.com");
    const QByteArray unfolded = QByteArray(out).replace("\r\n ", "");
    const QList<QByteArray> lines = unfolded.split('\n');
    for (const QByteArray& w : wanted)
        QVERIFY2(lines.contains(w + '\r'), (w + "\n" + out).constData());
    for (const QByteArray& g : gone)
        QVERIFY2(!unfolded.contains(g), (g + "\n" + out).constData());
    // Every line the edit did not touch is still there, where it stood.
    QList<QByteArray> before = QByteArray(card).split('\n');
    qsizetype at = 0, untouched = 0;
    for (const QByteArray& l : before)
        if (const qsizetype i = lines.indexOf(l, at); i >= 0) {
            at = i + 1;
            ++untouched;
        }
    QVERIFY2(untouched >= before.size() - 3, out.constData());
    const Contact back = VCard::read(out).contacts.value(0);
    QCOMPARE(back.fields, c.fields);
    QCOMPARE(VCard::merged(out, back, {3, Kana::AsStored}), out);
}

void TestExchange::namesSplitOnlyWhenTheyAreTwoWords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("n");
    QTest::newRow("Japanese") << "山田 太郎" << QByteArray("N:山田;太郎;;;");
    QTest::newRow("full-width space") << "山田　太郎" << QByteArray("N:山田;太郎;;;");
    QTest::newRow("Latin, given name first") << "John Doe" << QByteArray("N:Doe;John;;;");
    QTest::newRow("one word") << "山田太郎" << QByteArray("N:山田太郎;;;;");
    QTest::newRow("company") << "株式会社 山田商事" << QByteArray("N:株式会社 山田商事;;;;");
    QTest::newRow("three words") << "Anna Maria Schmidt" << QByteArray("N:Anna Maria Schmidt;;;;");
}

void TestExchange::namesSplitOnlyWhenTheyAreTwoWords()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, n);
    Contact c;
    c[Contact::Name] = name;
    const QByteArray card = VCard::write(c, {3});
    QVERIFY2(card.contains("\r\n" + n + "\r\n"), card.constData());
    QCOMPARE(VCard::read(card).contacts.value(0)[Contact::Name], name);
}

void TestExchange::readingsConverted()
{
    Contact c;
    c[Contact::Reading] = "ﾔﾏﾀﾞ ﾀﾛｳ";
    c[Contact::Name] = "山田 太郎";
    const QByteArray katakana = VCard::write(c, {3, Kana::Katakana});
    QVERIFY(katakana.contains("X-PHONETIC-LAST-NAME:ヤマダ\r\n"));
    QVERIFY(VCard::write(c, {4, Kana::Hiragana}).contains("SORT-AS=\"やまだ,たろう\""));
    // Read back by us, the reading as stored comes back all the same.
    QCOMPARE(VCard::read(katakana).contacts[0][Contact::Reading], QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ"));
}

void TestExchange::commandLineRoundTrip()
{
    Book from;
    fill(from);
    Book to;
    const QString file = from.dir.path() + "/書き出し.vcf";
    QByteArray err;
    QCOMPARE(run({"export", "--book", from.path, "--format", "vcard4", file}, nullptr, &err), ExitCode::Done);
    QCOMPARE(modeOf(file), 0600u);
    QCOMPARE(run({"import", "--book", to.path, "--dry-run", file}), ExitCode::Done);
    QCOMPARE(to.rows().size(), 0);
    QVERIFY(QString::fromUtf8(err).contains("何も書かれていない 1 件は書き出していません"));
    QCOMPARE(run({"import", "--book", to.path, file}), ExitCode::Done);
    QCOMPARE(to.rows().size(), 4);
    // Every card has its record's UID, the same at every export, and carried by an import.
    const auto uids = [](const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QList<QByteArray> found;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("UID:"))
                found << line.trimmed();
        return found;
    };
    const QList<QByteArray> first = uids(file);
    QCOMPARE(first.size(), 4);
    QCOMPARE(QSet<QByteArray>(first.begin(), first.end()).size(), 4);
    const QString again = from.dir.path() + "/again.vcf", moved = from.dir.path() + "/moved.vcf";
    QCOMPARE(run({"export", "--book", from.path, "--format", "vcard3", again}), ExitCode::Done);
    QCOMPARE(run({"export", "--book", to.path, "--format", "vcard3", moved}), ExitCode::Done);
    QCOMPARE(uids(again), first);
    QCOMPARE(uids(moved), first);
    QCOMPARE(run({"export", "--book", from.path, "--format", "csv-cp932", from.dir.path() + "/x.csv"}, nullptr, &err),
             ExitCode::Failed);
    QVERIFY(QString::fromUtf8(err).contains("--utf8"));
    QVERIFY(!QFileInfo::exists(from.dir.path() + "/x.csv"));
    QCOMPARE(run({"export", "--book", from.path, "--format", "csv-cp932", "--utf8", from.dir.path() + "/x.csv"}),
             ExitCode::Done);
    QCOMPARE(run({"export", "--format", "nonsense", file}), ExitCode::Usage);
    // The book imported twice holds each record twice: listed in groups, with their names.
    QByteArray out;
    QCOMPARE(run({"duplicates", "--book", to.path}, &out), ExitCode::Done);
    QVERIFY(out.isEmpty());
    QCOMPARE(run({"import", "--book", to.path, "--add-duplicates", file}), ExitCode::Done);
    QCOMPARE(run({"duplicates", "--book", to.path}, &out), ExitCode::Skipped);
    QCOMPARE(out.count("組目（2 件）"), 4);
    QVERIFY(out.contains("  ID 6  "));
    // Added again as look-alikes, the records still go by one UID each: a server refuses a
    // second card under a UID it has (409), and an export repeated it.
    const QString twice = to.dir.path() + "/twice.vcf";
    QCOMPARE(run({"export", "--book", to.path, "--format", "vcard3", twice}), ExitCode::Done);
    QList<QByteArray> all = uids(twice);
    QCOMPARE(all.size(), 8);
    QCOMPARE(QSet<QByteArray>(all.begin(), all.end()).size(), 8);
    // A book that has such a pair from before gets a fresh UID for the later record.
    sqlite3* db = to.connect();
    QCOMPARE(sqlite3_exec(db,
                          "UPDATE exchange_uids SET uid = (SELECT uid FROM exchange_uids WHERE record = 1) "
                          "WHERE record = 2",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    QCOMPARE(run({"export", "--book", to.path, "--format", "vcard3", twice}), ExitCode::Done);
    all = uids(twice);
    QCOMPARE(QSet<QByteArray>(all.begin(), all.end()).size(), 8);
    QVERIFY(all.contains(first[0]));
    // A card under a UID the book knows is that record's, whatever its name says now.
    const QString renamed = to.dir.path() + "/renamed.vcf";
    QFile card(renamed);
    QVERIFY(card.open(QIODevice::WriteOnly));
    card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:改名した人\r\n" + first[0] + "\r\nEND:VCARD\r\n");
    card.close();
    QCOMPARE(run({"import", "--book", to.path, renamed}), ExitCode::Skipped);
    QCOMPARE(to.rows().size(), 8);
}

void TestExchange::addressPartsJoined_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("address");
    QTest::newRow("vCard, Latin") << QByteArray("BEGIN:VCARD\r\nFN:a\r\nADR:;Apt 10;123 Main St;Austin;TX;78701;USA\r\n"
                                                "END:VCARD\r\n")
                                  << "123 Main St, Apt 10, Austin, TX";
    QTest::newRow("vCard, Japanese with a building")
        << QByteArray("BEGIN:VCARD\r\nFN:a\r\nADR;TYPE=HOME:;コーポ桜201;桜新町2-25-3;世田谷区;東京都;154-0015;日本\r\n"
                      "END:VCARD\r\n")
        << "東京都世田谷区桜新町2-25-3 コーポ桜201";
    QTest::newRow("vCard, Japanese digits of two parts")
        << QByteArray("BEGIN:VCARD\r\nFN:a\r\nADR:;;12;千代田区千代田1;東京都;;\r\nEND:VCARD\r\n")
        << "東京都千代田区千代田1 12";
    QTest::newRow("vCard, one part kept exactly")
        << QByteArray("BEGIN:VCARD\r\nFN:a\r\nADR:;;  東京都 ;;;;\r\nEND:VCARD\r\n") << "  東京都 ";
    QTest::newRow("Outlook, street lines")
        << QByteArray("First Name,Last Name,Home Street,Home Street 2,Home Street 3,Home City,E-mail Address\r\n"
                      "Anna,Muster,Kastanienstr.,24,5. OG,Berlin,anna@example.de\r\n")
        << "Kastanienstr., 24, 5. OG, Berlin";
    QTest::newRow("Google, Japanese")
        << QByteArray("Name,Address 1 - Region,Address 1 - City,Address 1 - Street,Address 1 - Extended Address,"
                      "Phone 1 - Value\r\n山田,大阪府,大阪市北区,梅田1-1,梅田ビル3F,06\r\n")
        << "大阪府大阪市北区梅田1-1 梅田ビル3F";
}

void TestExchange::addressPartsJoined()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, address);
    const ReadResult r = Exchange::read(file);
    QCOMPARE(r.contacts.size(), 1);
    QCOMPARE(r.contacts[0][Contact::Address], address);
}

void TestExchange::addressSplitByItsEndings_data()
{
    // Without the postal data a city is told by how its name ends; the names whose own letters
    // hold such an ending (四日市市, 羽村市, 十日町市) stay whole.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("parts");
    QTest::newRow("ward of Tokyo") << "東京都世田谷区池尻1-2-3 池尻ハイツ101"
                                   << "東京都|世田谷区|池尻1-2-3|池尻ハイツ101";
    QTest::newRow("city and ward") << "北海道札幌市中央区北一条西2-1" << "北海道|札幌市中央区|北一条西2-1|";
    QTest::newRow("市市") << "三重県四日市市八田1-1" << "三重県|四日市市|八田1-1|";
    QTest::newRow("村 inside a city's name") << "東京都羽村市緑ヶ丘1-1" << "東京都|羽村市|緑ヶ丘1-1|";
    QTest::newRow("町 inside a city's name") << "新潟県十日町市本町1" << "新潟県|十日町市|本町1|";
    QTest::newRow("郡 and village") << "長野県北安曇郡白馬村北城1" << "長野県|北安曇郡白馬村|北城1|";
    QTest::newRow("no prefecture") << "世田谷区池尻1" << "||世田谷区池尻1|";
    QTest::newRow("Latin") << "123 Main St, Austin" << "||123|Main St, Austin";
}

void TestExchange::addressSplitByItsEndings()
{
    QFETCH(QString, address);
    QFETCH(QString, parts);
    const Address::Parts p = Address::split(address);
    QCOMPARE(QStringList({p.region, p.locality, p.street, p.extended}).join('|'), parts);
}

void TestExchange::fieldsFromOtherPrograms_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("Android's SORT-AS with a semicolon")
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nN;SORT-AS=\"あんどう;ろいど\":安藤;路井土;;;\r\nEND:VCARD\r\n")
        << int(Contact::Reading) << "ｱﾝﾄﾞｳ ﾛｲﾄﾞ";
    const QByteArray outlook = "姓,名,市町村 (自宅),番地 (自宅),自宅 FAX,電子メール アドレス\r\n"
                               "山田,花子,横浜市,中区1-1,045-000-0000,h@example.jp\r\n";
    // A printed label of the address: the address where the card has none, else kept beside it
    // (field -1: the values kept apart, by their label).
    QTest::newRow("vCard 2.1 LABEL alone")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;John\r\nLABEL;DOM;HOME;ENCODING=QUOTED-PRINTABLE:"
                      "42 Plantation St.=0D=0ABaytown, LA 30314\r\nEND:VCARD\r\n")
        << int(Contact::Address) << "42 Plantation St. Baytown, LA 30314";
    QTest::newRow("vCard 3.0 LABEL beside its ADR")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:John Doe\r\nADR;TYPE=work:;;100 Waters Edge;Baytown;LA;30314;\r\n"
                      "LABEL;TYPE=home:42 Plantation St.\\nBaytown\\, LA 30314\r\nEND:VCARD\r\n")
        << -1 << "42 Plantation St. Baytown, LA 30314";
    QTest::newRow("Japanese Outlook, 市町村 (自宅)") << outlook << int(Contact::Address) << "横浜市中区1-1";
    QTest::newRow("Japanese Outlook, 自宅 FAX") << outlook << int(Contact::HomeFax) << "045-000-0000";
    QTest::newRow("vCard 2.1 keeps its backslashes")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ｋ\\Ｋ 商会\r\nEND:VCARD\r\n") << int(Contact::Name)
        << "Ｋ\\Ｋ 商会";
    QTest::newRow("vCard 2.1 escapes its semicolons")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:山田\\;本家;太郎\r\nEND:VCARD\r\n") << int(Contact::Name)
        << "山田;本家 太郎";
    QTest::newRow("vCard 3.0 escapes backslashes")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ｋ\\\\Ｋ\\,商会\r\nEND:VCARD\r\n") << int(Contact::Name)
        << "Ｋ\\Ｋ,商会";
    QTest::newRow("Outlook CSV from Western Windows (Windows-1252)")
        << QByteArray("First Name,Last Name,Home Street,E-mail Address\r\nJ\xfcrgen,M\xfcller,Stra\xdf"
                      "e 5,j@example.de\r\n")
        << int(Contact::Name) << "Jürgen Müller";
    // An old Apple export in ISO-8859-1 with no CHARSET: its first accented letter (ß) is also a
    // half-width katakana in Shift_JIS, and the whole file was read so (Spaﾟlund, G�nther).
    const QByteArray latin1 = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Spa\xdflund;Erika;;;\r\nFN:Erika Spa\xdflund "
                              "G\xfcnther\r\nEND:VCARD\r\n";
    QTest::newRow("Latin-1 vCard, ß first") << latin1 << int(Contact::Name) << "Erika Spaßlund Günther";
    QTest::newRow("Outlook CSV from Japanese Windows (CP932)")
        << QByteArray("First Name,Last Name,E-mail Address\r\n\x89\xd4\x8eq,\x8e"
                      "R\x93"
                      "c,h@example.jp\r\n")
        << int(Contact::Name) << "山田 花子";
    // Windows programs' "Unicode" vCards: UTF-16 with a byte order mark, either order.
    const QString card = QStringLiteral("\uFEFFBEGIN:VCARD\r\nVERSION:3.0\r\nFN:髙橋 一\r\nEND:VCARD\r\n");
    QByteArray le(reinterpret_cast<const char*>(card.utf16()), card.size() * 2), be = le;
    for (qsizetype i = 0; i + 1 < be.size(); i += 2)
        std::swap(be[i], be[i + 1]);
    QTest::newRow("UTF-16LE vCard") << le << int(Contact::Name) << "髙橋 一";
    QTest::newRow("UTF-16BE vCard") << be << int(Contact::Name) << "髙橋 一";
    // An iPhone says what a number is by its label, not its TYPE (which says only pref).
    const QByteArray iphone = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:山田 太郎\r\n"
                              "item1.TEL;type=pref:080-1234-5678\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n"
                              "item2.TEL:03-1111-1111\r\nitem2.X-ABLabel:_$!<Home>!$_\r\n"
                              "item3.TEL:03-2222-2222\r\nitem3.X-ABLabel:_$!<WorkFAX>!$_\r\n"
                              "item4.TEL;type=HOME:06-3333-3333\r\nitem4.X-ABLabel:勤務先\r\n"
                              "item5.TEL:045-444-4444\r\nitem5.X-ABLabel:_$!<HomeFAX>!$_\r\nEND:VCARD\r\n";
    QTest::newRow("iPhone's Mobile label") << iphone << int(Contact::Mobile) << "080-1234-5678";
    QTest::newRow("iPhone's Home label") << iphone << int(Contact::HomeTel) << "03-1111-1111";
    QTest::newRow("a label typed by the user") << iphone << int(Contact::WorkTel) << "06-3333-3333";
    QTest::newRow("iPhone's HomeFAX label") << iphone << int(Contact::HomeFax) << "045-444-4444";
    // A company card: no personal name at all, shown by the phone by its company.
    QTest::newRow("a company card")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nN:;;;;\r\nORG:中国邮政;\r\nX-ABShowAs:COMPANY\r\n"
                      "EMAIL:info@example.cn\r\nEND:VCARD\r\n")
        << int(Contact::Name) << "中国邮政";
    QTest::newRow("a card with a nickname only")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nNICKNAME:たろちゃん\r\nEMAIL:t@example.jp\r\n"
                      "END:VCARD\r\n")
        << int(Contact::Name) << "たろちゃん";
    QTest::newRow("a card with an e-mail only")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nEMAIL:t@example.jp\r\nEND:VCARD\r\n") << int(Contact::Name)
        << "t@example.jp";
    QTest::newRow("a blank before the name")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN: 太郎３\r\nEND:VCARD\r\n") << int(Contact::Name) << "太郎３";
    // The preferred of two values of one kind is the one the book keeps.
    QTest::newRow("the preferred of two e-mails (3.0)")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\nEMAIL;type=INTERNET:a@example.jp\r\n"
                      "EMAIL;type=INTERNET;type=pref:b@example.jp\r\nEND:VCARD\r\n")
        << int(Contact::Email) << "b@example.jp";
    QTest::newRow("the preferred of two e-mails (4.0)")
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:x\r\nEMAIL;PREF=2:a@example.jp\r\n"
                      "EMAIL;PREF=1:b@example.jp\r\nEND:VCARD\r\n")
        << int(Contact::Email) << "b@example.jp";
    QTest::newRow("the preferred of two mobile numbers")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\nTEL;TYPE=CELL:080-0000-0001\r\n"
                      "TEL;TYPE=CELL,PREF:080-0000-0002\r\nEND:VCARD\r\n")
        << int(Contact::Mobile) << "080-0000-0002";
}

void TestExchange::fieldsFromOtherPrograms()
{
    QFETCH(QByteArray, file);
    QFETCH(int, field);
    QFETCH(QString, value);
    const ReadResult r = Exchange::read(file);
    QCOMPARE(r.contacts.size(), 1);
    if (field >= 0) {
        QCOMPARE(r.contacts[0].fields[field], value);
        return;
    }
    QString kept;
    for (const auto& [label, v] : r.contacts[0].extras)
        if (label == "LABEL")
            kept = v;
    QCOMPARE(kept, value);
}

void TestExchange::lookAlikesAsPeopleType_data()
{
    // The book holds 山田 太郎 of 東京都千代田区千代田1-1, ﾔﾏﾀﾞ ﾀﾛｳ, mobile 090-1234-5678.
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<bool>("alike");
    const QString address = "東京都千代田区千代田1-1";
    QTest::newRow("the input method's full-width space") << ""
                                                         << "山田　太郎" << address << "" << true;
    QTest::newRow("no space at all") << ""
                                     << "山田太郎" << address << "" << true;
    QTest::newRow("full-width digits and dash") << ""
                                                << "山田 太郎"
                                                << "東京都千代田区千代田１－１"
                                                << "" << true;
    QTest::newRow("kanji numerals of the house") << ""
                                                 << "山田 太郎"
                                                 << "東京都千代田区千代田一丁目一番"
                                                 << "" << true;
    QTest::newRow("a reading in hiragana, the number with blanks") << "やまだ　たろう"
                                                                   << "山田 太朗"
                                                                   << ""
                                                                   << "090 1234 5678" << true;
    QTest::newRow("someone else") << ""
                                  << "山田 次郎" << address << "" << false;
    QTest::newRow("another house") << ""
                                   << "山田 太郎"
                                   << "東京都千代田区千代田1-2"
                                   << "" << false;
}

void TestExchange::lookAlikesAsPeopleType()
{
    QFETCH(QString, reading);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, mobile);
    QFETCH(bool, alike);
    Book book(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田1-1", "", "", "090-1234-5678"}});
    Contact c;
    c[Contact::Reading] = reading;
    c[Contact::Name] = name;
    c[Contact::Address] = address;
    c[Contact::Mobile] = mobile;
    auto db = Database::open(book.path, QString(), Database::Shared);
    QCOMPARE(BookExchange::LookAlikes(*db).of(c) == 1, alike);
    db.reset();
    // nurabe duplicates finds the same pair once it is in the book.
    book.insert({reading, name, "", address, "", "", mobile});
    QByteArray out;
    QCOMPARE(run({"duplicates", "--book", book.path}, &out), alike ? ExitCode::Skipped : ExitCode::Done);
}

void TestExchange::latinNamesKeepTheirOrder_data()
{
    // A name as it arrives; the book's name; what the CSVs and a card say is family and given.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("given");
    QTest::newRow("FN and N") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Gump;Forrest;;;\r\nFN:Forrest Gump\r\n"
                                            "END:VCARD\r\n")
                              << "Forrest Gump"
                              << "Gump"
                              << "Forrest";
    QTest::newRow("N alone") << QByteArray(
                                    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Branntwein;Franz;;;\r\nFN:\r\nEND:VCARD\r\n")
                             << "Franz Branntwein"
                             << "Branntwein"
                             << "Franz";
    QTest::newRow("accented") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Müller;Jürgen;;;\r\nEND:VCARD\r\n")
                              << "Jürgen Müller"
                              << "Müller"
                              << "Jürgen";
    QTest::newRow("Japanese, family first")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:山田;太郎;;;\r\nEND:VCARD\r\n") << "山田 太郎"
        << "山田"
        << "太郎";
    // No rule finds these splits again from the name alone: the card's own is kept.
    QTest::newRow("family of two words")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:van Beethoven;Ludwig;;;\r\nFN:Ludwig van Beethoven\r\n"
                      "END:VCARD\r\n")
        << "Ludwig van Beethoven"
        << "van Beethoven"
        << "Ludwig";
    QTest::newRow("Japanese written without a space")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:山田;太郎;;;\r\nFN:山田太郎\r\nEND:VCARD\r\n") << "山田太郎"
        << "山田"
        << "太郎";
    QTest::newRow("Google CSV")
        << QByteArray("First Name,Middle Name,Last Name,E-mail 1 - Value\r\nLudwig,,van Beethoven,\r\n")
        << "Ludwig van Beethoven"
        << "van Beethoven"
        << "Ludwig";
}

void TestExchange::latinNamesKeepTheirOrder()
{
    // They used to swap: Forrest Gump went to Google and Outlook with First Name Gump, and a
    // card of N alone came back as N:Franz;Branntwein.
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(QString, given);
    const Contact c = Exchange::read(file).contacts.value(0);
    QCOMPARE(c[Contact::Name], name);
    Book book;
    {
        const auto db = Database::open(book.path, book.password, Database::Shared);
        BookExchange::Importer importer(*db);
        QVERIFY(importer.add(c));
        QVERIFY(importer.commit());
    }
    const QString google = QString::fromUtf8(exported(book, Exchange::GoogleCsv)).split("\r\n").value(1);
    QVERIFY2(google.startsWith(given + ",," + family + ","), qPrintable(google));
    // Outlook's is in Shift_JIS, which has no ü: such a record is refused there.
    QStringDecoder sjis("Shift_JIS");
    const QString outlook = QString(sjis(exported(book, Exchange::OutlookCsv))).split("\r\n").value(1);
    if (!name.contains(u'ü'))
        QVERIFY2(outlook.startsWith(given + "," + family + ","), qPrintable(outlook));
    const QByteArray card = exported(book, Exchange::VCard3);
    QVERIFY2(card.contains(("N:" + family + ";" + given + ";").toUtf8()), card.constData());
    // A name typed anew here no longer fits the split: it goes by the rule.
    sqlite3* db = book.connect();
    sqlite3_exec(db, "UPDATE 個人住所録 SET 氏名 = 'Anna Weber'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const QByteArray renamed = exported(book, Exchange::VCard3);
    QVERIFY2(renamed.contains("N:Weber;Anna;"), renamed.constData());
}

void TestExchange::encodingNamedByTheUser_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("encoding"); // as given to --encoding; empty: none
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name"); // the book's 氏名 afterwards
    QTest::addColumn<QString>("said");
    // Renée in Latin-1 ends in two bytes that are one kanji in Shift_JIS, with nothing Latin after
    // them to tell: the bytes fit both, and only the user knows.
    const QByteArray renee = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ren\xe9"
                             "e\r\nEND:VCARD\r\n";
    // Read as CP932 they are a kanji alone between Latin letters: the whole file makes sense only
    // as a Western one.
    QTest::newRow("bytes that fit both, found") << renee << "" << 0 << "Renée"
                                                << "ISO-8859-1";
    QTest::newRow("bytes that fit both, named") << renee << "latin-1" << 0 << "Renée"
                                                << "ISO-8859-1（指定）";
    QTest::newRow("named in other words") << renee << "ISO-8859-1" << 0 << "Renée"
                                          << "ISO-8859-1（指定）";
    const QByteArray sjis = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\x8eR\x93\x63\r\nEND:VCARD\r\n";
    QTest::newRow("Shift_JIS named") << sjis << "shift_jis" << 0 << "山田"
                                     << "Shift_JIS (CP932)（指定）";
    QTest::newRow("a wrong name: bytes replaced, and counted") << sjis << "utf-8" << 0 << "\uFFFDR\uFFFDc"
                                                               << "1 個の値に UTF-8（指定） として読めないバイト";
    QTest::newRow("a name not known") << sjis << "euc-kr" << int(ExitCode::Usage) << ""
                                      << "文字コード euc-kr は使えません。使えるもの：utf-8、shift_jis";
}

void TestExchange::encodingNamedByTheUser()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, encoding);
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, said);
    Book book;
    QTemporaryFile f;
    QVERIFY(f.open());
    f.write(file);
    f.close();
    QStringList args{"import", "--book", book.path, f.fileName()};
    if (!encoding.isEmpty())
        args << "--encoding" << encoding;
    QByteArray err;
    QCOMPARE(run(args, nullptr, &err), code);
    QVERIFY2(QString::fromUtf8(err).contains(said), err.constData());
    QCOMPARE(book.rows().value(0).value(2), name);
}

void TestExchange::encodingFoundFromTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QStringList>("names"); // some that must come out right
    const QString data = qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/data/";
    const auto bytes = [&](const QString& name) {
        QFile f(data + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Its first value not ASCII is a lone § (a half-width katakana in CP932); only the whole
    // file, with its ß, ü and ö between letters, says which.
    QTest::newRow("ical4j's SAP cards, ISO-8859-1")
        << bytes("real/ical4j-sap.vcf") << "ISO-8859-1"
        << QStringList{"Ingrid Spaßlund", "Günther Blümchen", "Berit Müller"};
    // Curly quotes and a dash of Windows-1252, which CP932 reads as kanji standing alone.
    QTest::newRow("Western, curly quotes") << QByteArray("First Name,Last Name,E-mail Address,Notes\r\n"
                                                         "Forrest,Gump,forrest@example.com,\"Don\x92t say \x93life\x94 \x96 ever\"\r\n")
                                           << "Windows-1252" << QStringList{"Forrest Gump"};
    QTest::newRow("a phone's cards, Shift_JIS") << bytes("phone-2.1-sjis.vcf") << "Shift_JIS (CP932)" << QStringList{};
    QTest::newRow("Outlook on Japanese Windows") << bytes("outlook-ja.csv") << "Shift_JIS (CP932)" << QStringList{};
    QTest::newRow("Outlook, English headings") << bytes("outlook.csv") << "Shift_JIS (CP932)" << QStringList{};
    QTest::newRow("完成はがき") << bytes("postcard/kansei.csv") << "Shift_JIS (CP932)" << QStringList{};
    QTest::newRow("カメラのキタムラ") << bytes("postcard/kitamura.csv") << "Shift_JIS (CP932)" << QStringList{};
    // Sixty real names and addresses from Japan Post's data, in CP932: all together, and each
    // alone in a file of its own (short texts are where a guess goes wrong).
    QFile tsv(data + "nengajo/addresses.tsv");
    QVERIFY(tsv.open(QIODevice::ReadOnly));
    QByteArray all = "氏名,郵便番号,住所\r\n";
    QList<QByteArray> one;
    for (const QString& line : QString::fromUtf8(tsv.readAll()).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith('#'))
            continue;
        const QStringList f = line.split('\t');
        QByteArray row;
        if (!TextCodec::toCp932(f.value(0) + "," + f.value(1) + "," + f.value(2) + "\r\n", &row))
            continue; // a character CP932 has not (𠮷): no CP932 file holds it
        all += row;
        one << "Name,Postal,Address\r\n" + row;
    }
    QByteArray header;
    QVERIFY(TextCodec::toCp932("氏名,郵便番号,住所\r\n", &header));
    all.replace(0, QByteArray("氏名,郵便番号,住所\r\n").size(), header);
    QTest::newRow("sixty names, CP932") << all << "Shift_JIS (CP932)" << QStringList{};
    for (int i = 0; i < one.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("name %1 alone, CP932").arg(i + 1))) << one[i] << "Shift_JIS (CP932)"
                                                                                    << QStringList{};
}

void TestExchange::encodingFoundFromTheWholeFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, encoding);
    QFETCH(QStringList, names);
    QVERIFY(!file.isEmpty());
    QBuffer in(&file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QList<Contact> got;
    const ReadResult r = Exchange::read(in, [&](Contact&& c) { got << std::move(c); });
    QCOMPARE(r.encoding, encoding);
    QCOMPARE(r.invalidText, 0);
    QStringList shown;
    for (const Contact& c : got)
        shown << c[Contact::Name];
    for (const QString& n : names)
        QVERIFY2(shown.contains(n), qPrintable(shown.join('|')));
}

void TestExchange::duplicatesMergedByScript_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("left");     // records afterwards
    QTest::addColumn<QString>("name"); // the survivor's
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("mobile"); // the survivor's
    QTest::addColumn<QString>("spare");  // the survivor's 予備１
    QTest::newRow("dry run") << QStringList{"--dry-run"} << 4 << ""
                             << ""
                             << ""
                             << "";
    QTest::newRow("first non-empty") << QStringList{} << 2 << "山田 太郎"
                                     << "old@example.jp"
                                     << "090-2222-2222"
                                     << "";
    QTest::newRow("newest") << QStringList{"--keep", "newest"} << 2 << "山田太郎"
                            << "new@example.jp"
                            << "090-2222-2222"
                            << "";
    QTest::newRow("the rest kept") << QStringList{"--keep-extra"} << 2 << "山田 太郎"
                                   << "old@example.jp"
                                   << "090-2222-2222"
                                   << "氏名：山田　太郎";
}

void TestExchange::duplicatesMergedByScript()
{
    // Three records of one person (typed, then imported twice) and someone else: one group,
    // merged into the oldest.
    QFETCH(QStringList, options);
    QFETCH(int, left);
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, mobile);
    QFETCH(QString, spare);
    Book book(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田1-1"},
                   {"ﾔﾏﾀﾞ ﾀﾛｳ", "山田　太郎", "", "東京都千代田区千代田１－１", "old@example.jp"},
                   {"ｻﾄｳ ﾊﾅｺ", "佐藤 花子"},
                   {"", "山田太郎", "", "東京都千代田区千代田一丁目一番", "new@example.jp", "", "090-2222-2222"}});
    QByteArray out, err;
    QCOMPARE(run(QStringList{"duplicates", "--book", book.path, "--merge"} + options, &out, &err), ExitCode::Done);
    QVERIFY2(out.contains("ID 2、ID 4 を削除"), out.constData());
    const Rows rows = book.rows();
    QCOMPARE(rows.size(), left);
    if (left == 4)
        return;
    QCOMPARE(rows[0][0], QStringLiteral("1"));
    QCOMPARE(rows[0][2], name);
    QCOMPARE(rows[0][5], email);
    QCOMPARE(rows[0][7], mobile);
    QVERIFY2(spare.isEmpty() ? rows[0][11].isEmpty() : rows[0][11].startsWith(spare), qPrintable(rows[0][11]));
    QCOMPARE(run({"duplicates", "--book", book.path}), ExitCode::Done);
}

void TestExchange::labelledNumberEditedInPlace()
{
    // The mobile number changed here goes back into the iPhone's labelled line: no second
    // TEL;TYPE=CELL, and the line labelled Home keeps the home number.
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:山田 太郎\r\n"
                            "item1.TEL;type=pref:080-1234-5678\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n"
                            "item2.TEL:03-1111-1111\r\nitem2.X-ABLabel:_$!<Home>!$_\r\nUID:i-1\r\nEND:VCARD\r\n";
    Contact c = Exchange::read(card).contacts.value(0);
    QCOMPARE(c[Contact::Mobile], QStringLiteral("080-1234-5678"));
    c[Contact::Mobile] = QStringLiteral("090-9999-9999");
    const QByteArray out = VCard::merged(card, c, {3, Kana::AsStored});
    QVERIFY2(out.contains("item1.TEL;type=pref:090-9999-9999\r\nitem1.X-ABLabel:_$!<Mobile>!$_"), out.constData());
    QVERIFY2(out.contains("item2.TEL:03-1111-1111"), out.constData());
    QCOMPARE(out.count("TEL"), 2);
}

void TestExchange::otherProgramsEditsWinOverOurTwins_data()
{
    // A card as we write it, a value that needs our own property beside the standard one; then
    // the standard property as a phone leaves it.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("phoneLine"); // empty: the phone left the card alone
    QTest::addColumn<QString>("read");
    QTest::newRow("key, untouched") << int(Contact::Key1) << "友人" << QByteArray("CATEGORIES") << QByteArray()
                                    << "友人";
    QTest::newRow("key, edited on the phone")
        << int(Contact::Key1) << "友人" << QByteArray("CATEGORIES") << QByteArray("CATEGORIES:家族") << "家族";
    QTest::newRow("key, removed on the phone")
        << int(Contact::Key1) << "友人" << QByteArray("CATEGORIES") << QByteArray("NOTE:x") << "";
    QTest::newRow("reading with a full-width space, untouched")
        << int(Contact::Reading) << "ﾔﾏﾀﾞ　ﾀﾛｳ" << QByteArray("X-PHONETIC-FIRST-NAME") << QByteArray() << "ﾔﾏﾀﾞ　ﾀﾛｳ";
    QTest::newRow("reading, edited on the phone")
        << int(Contact::Reading) << "ﾔﾏﾀﾞ　ﾀﾛｳ" << QByteArray("X-PHONETIC-FIRST-NAME")
        << QByteArray("X-PHONETIC-FIRST-NAME:じろう") << "ﾔﾏﾀﾞ ｼﾞﾛｳ";
    QTest::newRow("address with a line break, untouched")
        << int(Contact::Address) << "東京都\r\n千代田区" << QByteArray("ADR") << QByteArray() << "東京都\r\n千代田区";
    QTest::newRow("address with a line break, edited on the phone")
        << int(Contact::Address) << "東京都\r\n千代田区" << QByteArray("ADR")
        << QByteArray("ADR;TYPE=HOME:;;大阪府大阪市;;;;") << "大阪府大阪市";
}

void TestExchange::otherProgramsEditsWinOverOurTwins()
{
    QFETCH(int, field);
    QFETCH(QString, ours);
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, phoneLine);
    QFETCH(QString, read);
    Contact c;
    c[Contact::Name] = QStringLiteral("山田 太郎");
    c.fields[field] = ours;
    QByteArray card = VCard::write(c, {});
    QVERIFY(card.contains("X-NURABE-"));
    if (!phoneLine.isEmpty() || property == "CATEGORIES") {
        QList<QByteArray> lines = card.split('\n');
        for (QByteArray& l : lines)
            if (l.startsWith(property + ":") || l.startsWith(property + ";"))
                l = phoneLine.isEmpty() ? l : phoneLine + "\r";
        if (phoneLine == "NOTE:x")
            lines.removeIf([&](const QByteArray& l) { return l.startsWith(property); });
        card = lines.join('\n');
    }
    const ReadResult r = VCard::read(card);
    QCOMPARE(r.contacts.value(0).fields[field], read);
}

void TestExchange::companyAndHouseholdOnCards_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("details"); // company|reading|departments|title|at company|household
    const auto card = [](int version, const QByteArray& body) {
        return "BEGIN:VCARD\r\nVERSION:" + QByteArray::number(version) + ".0\r\n" + body + "END:VCARD\r\n";
    };
    // As an iPhone writes a company's own card.
    QTest::newRow("iPhone company card")
        << card(3, "N:;;;;\r\nFN:株式会社テスト商事\r\nORG:株式会社テスト商事;総務部;\r\n"
                   "X-PHONETIC-ORG:てすとしょうじ\r\nX-ABShowAs:COMPANY\r\n"
                   "item1.ADR;type=WORK;type=pref:;;丸の内1-9-1;千代田区;東京都;100-0005;日本\r\n")
        << "株式会社テスト商事"
        << "株式会社テスト商事|ﾃｽﾄｼｮｳｼﾞ|総務部||1|";
    QTest::newRow("person at a company, three units")
        << card(3, "N:田中;一郎;;;\r\nFN:田中 一郎\r\nORG:株式会社テスト商事;営業本部;第一営業部;二課\r\nTITLE:部長\r\n"
                   "ADR;TYPE=WORK:;;丸の内1-9-1;千代田区;東京都;100-0005;\r\n")
        << "田中 一郎"
        << "株式会社テスト商事||営業本部/第一営業部 二課|部長|1|";
    QTest::newRow("company beside a home address")
        << card(3, "N:田中;一郎;;;\r\nFN:田中 一郎\r\nORG:株式会社テスト商事\r\n"
                   "ADR;TYPE=HOME:;;千代田1-1;千代田区;東京都;100-0001;\r\n")
        << "田中 一郎"
        << "株式会社テスト商事||||0|";
    QTest::newRow("4.0 family named, a link passed over")
        << card(4, "KIND:individual\r\nFN:山田 太郎\r\nN:山田;太郎;;;\r\nRELATED;TYPE=spouse;VALUE=text:山田 花子\r\n"
                   "RELATED;TYPE=child;VALUE=text:佐藤 健\r\nRELATED;TYPE=friend;VALUE=text:鈴木 一\r\n"
                   "RELATED;TYPE=spouse:urn:uuid:03a0e51f-d1aa-4385-8a53-e29025acd8af\r\n")
        << "山田 太郎"
        << "||||0|花子:/spouse,佐藤 健:/child";
    QTest::newRow("Apple's related names")
        << card(3, "N:山田;太郎;;;\r\nFN:山田 太郎\r\nitem1.X-ABRELATEDNAMES:花子\r\nitem1.X-ABLabel:_$!<Spouse>!$_\r\n"
                   "item2.X-ABRELATEDNAMES:山田 一郎\r\nitem2.X-ABLabel:_$!<Father>!$_\r\n")
        << "山田 太郎"
        << "||||0|花子:/spouse";
    // A card the book made, to which the phone added a spouse and the company's reading.
    QTest::newRow("phone's spouse and reading beside the book's title")
        << card(3, "N:鈴木;一郎;;;\r\nFN:鈴木 一郎\r\nORG:博多物産株式会社\r\nTITLE:部長\r\n"
                   "X-PHONETIC-ORG:はかたぶっさん\r\nitem1.X-ABRELATEDNAMES:鈴木 恵子\r\n"
                   "item1.X-ABLabel:_$!<Spouse>!$_\r\n")
        << "鈴木 一郎"
        << "博多物産株式会社|ﾊｶﾀﾌﾞｯｻﾝ||部長|0|恵子:/spouse";
    QTest::newRow("4.0 organisation's card")
        << card(4, "KIND:org\r\nFN:サンプル工業株式会社\r\nORG:サンプル工業株式会社\r\n") << "サンプル工業株式会社"
        << "サンプル工業株式会社||||1|";
}

void TestExchange::companyAndHouseholdOnCards()
{
    // What a phone keeps of a company and a family comes in as the record's details, goes out as
    // the same properties in both versions, and an edit of them goes back into the card in place.
    QFETCH(QByteArray, card);
    QFETCH(QString, name);
    QFETCH(QString, details);
    const Contact c = VCard::read(card).contacts.value(0);
    QCOMPARE(c[Contact::Name], name);
    QStringList members;
    for (const Addressee::Member& m : c.details.household)
        members << m.written() + ":" + m.honorific + (m.relation.isEmpty() ? "" : "/" + m.relation);
    const QString shown = QStringList{c.details.company,
                                      c.details.companyReading,
                                      c.details.departments.join("/"),
                                      c.details.title,
                                      c.details.companyAddress ? "1" : "0",
                                      members.join(",")}
                              .join('|');
    QCOMPARE(shown, details);
    for (int version : {3, 4}) {
        Contact withHonorific = c;
        if (!withHonorific.details.household.isEmpty())
            withHonorific.details.household[0].honorific = "ちゃん";
        const QByteArray written = VCard::write(withHonorific, {version});
        const Contact back = VCard::read(written).contacts.value(0);
        QCOMPARE(back.details, withHonorific.details);
        QCOMPARE(back[Contact::Name], name);
        // Each member also in the form the other side reads, with what they are to the person.
        for (const Addressee::Member& m : withHonorific.details.household) {
            if (m.relation != "spouse")
                continue;
            if (version == 4)
                QVERIFY2(written.contains("RELATED;VALUE=text;TYPE=spouse:"), written.constData());
            else
                QVERIFY2(written.contains(".X-ABRELATEDNAMES:") && written.contains(".X-ABLabel:_$!<Spouse>!$_"),
                         written.constData());
        }
    }
    // A new title replaces the title alone: the phone's company, its reading as the phone wrote
    // it (hiragana), its spouse line with its label, and everything else stay as they were.
    Contact edited = c;
    edited.details.title = "取締役";
    const QByteArray merged = VCard::merged(card, edited, {3, Kana::AsStored});
    QCOMPARE(VCard::read(merged).contacts.value(0).details, edited.details);
    QVERIFY2(merged.contains("TITLE:取締役\r\n"), merged.constData());
    static const QList<QByteArray> detailLines = {"TITLE", "VERSION"};
    const QByteArray unfolded = QByteArray(merged).replace("\r\n ", "");
    for (const QByteArray& line : card.split('\n'))
        if (std::none_of(detailLines.begin(), detailLines.end(),
                         [&](const QByteArray& d) { return line.startsWith(d); }))
            QVERIFY2(unfolded.contains(line), (line + "\n" + merged).constData());
}

void TestExchange::readingsSuggested_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reading");
    QTest::newRow("family and given") << "山田 太郎" << "ﾔﾏﾀﾞ ﾀﾛｳ";
    QTest::newRow("no blank between") << "山田太郎" << "ﾔﾏﾀﾞﾀﾛｳ";
    QTest::newRow("full-width blank") << "佐藤　花子" << "ｻﾄｳ ﾊﾅｺ";
    // One piece as one name, not 菅 + 原; a given name read as one (勝 as マサル, not カチ).
    QTest::newRow("family name as one piece") << "菅原 孝" << "ｽｶﾞﾜﾗ ﾀｶｼ";
    QTest::newRow("given name as a name") << "山下 勝" << "ﾔﾏｼﾀ ﾏｻﾙ";
    QTest::newRow("household by its first member") << "鈴木 一郎・花子" << "ｽｽﾞｷ ｲﾁﾛｳ";
    QTest::newRow("honorific left out") << "山田 一郎・花子 ご家族様" << "ﾔﾏﾀﾞ ｲﾁﾛｳ";
    QTest::newRow("様 typed into the name") << "田中 翔太様" << "ﾀﾅｶ ｼｮｳﾀ";
    QTest::newRow("company without 株式会社") << "株式会社京都河原町商事 御中" << "ｷｮｳﾄｶﾜﾗﾏﾁｼｮｳｼﾞ";
    QTest::newRow("foreign name's own dot") << "ガルシア マリア・ホセ" << "ｶﾞﾙｼｱ ﾏﾘｱ･ﾎｾ";
    QTest::newRow("kana read as it is") << "森 ひとみ" << "ﾓﾘ ﾋﾄﾐ";
    QTest::newRow("variant forms") << "髙橋 𠮷男" << "ﾀｶﾊｼ ﾖｼｵ";
    QTest::newRow("variation selector") << "渡辺\U000E0101 誠" << "ﾜﾀﾅﾍﾞ ﾏｺﾄ";
    // Nothing rather than half a reading, or a guess at Latin.
    QTest::newRow("Latin") << "John Smith" << "";
    QTest::newRow("a part unread") << "山田 Taro" << "";
    QTest::newRow("honorific alone") << "御中" << "";
    QTest::newRow("empty") << "" << "";
}

void TestExchange::readingsSuggested()
{
    QFETCH(QString, name);
    QFETCH(QString, reading);
    QString why;
    QVERIFY2(NameReading::available(&why), qPrintable(why));
    QCOMPARE(NameReading::suggest(name), reading);
}

// How often the suggestion is the name's usual reading (either of two where both are usual):
// the sixty 年賀状 names, and common family and given names (each given name after 山田).
void TestExchange::readingsRightOnRealNames()
{
    const auto table = [](const QString& file) {
        QList<QPair<QString, QStringList>> rows;
        for (const QString& line : QString::fromUtf8(sample("readings/" + file)).split('\n')) {
            const QStringList cells = line.split('\t');
            if (cells.size() == 2 && !line.startsWith('#'))
                rows.append({cells[0], cells[1].split('|')});
        }
        return rows;
    };
    const auto rate = [](const QList<QPair<QString, QStringList>>& rows, const QString& before, double floor) {
        QStringList wrong;
        for (const auto& [name, readings] : rows) {
            const QString got = NameReading::suggest(before + name);
            const QString part = before.isEmpty() ? got : got.section(' ', 1);
            if (!readings.contains(part))
                wrong << QStringLiteral("%1→%2").arg(name, part.isEmpty() ? QStringLiteral("（なし）") : part);
        }
        const double right = 1.0 - double(wrong.size()) / double(rows.size());
        qInfo("%d of %d right (%.1f %%); wrong: %s", int(rows.size() - wrong.size()), int(rows.size()), 100 * right,
              qPrintable(wrong.join(QStringLiteral("、"))));
        return right >= floor;
    };
    QVERIFY(table("sixty.tsv").size() == 60);
    QVERIFY(rate(table("sixty.tsv"), QString(), 0.95));
    QVERIFY(rate(table("family.tsv"), QString(), 0.95));
    QVERIFY(rate(table("given.tsv"), QStringLiteral("山田 "), 0.75));
}

void TestExchange::readingsFilledByCommand()
{
    Book book({{"", "山田 太郎"}, {"ﾔﾏﾀﾞ ｼﾞﾛｳ", "山田 次郎"}, {"", "John Smith"}, {"　", "佐藤 花子"}, {"", ""}});
    QByteArray out, err;
    QCOMPARE(run({"readings", "--book", book.path}, &out, &err), ExitCode::Done);
    QCOMPARE(QString::fromUtf8(out), "1\t山田 太郎\tﾔﾏﾀﾞ ﾀﾛｳ\n4\t佐藤 花子\tｻﾄｳ ﾊﾅｺ\n");
    QVERIFY2(QString::fromUtf8(err).contains("ｼﾒｲのない記録 3 件：読みを推定できたもの 2 件、できなかったもの 1 件"),
             err.constData());
    QCOMPARE(run({"readings", "--book", book.path, "--fill", "--dry-run"}), ExitCode::Done);
    QCOMPARE(book.row(1)[1], "");
    QCOMPARE(run({"readings", "--book", book.path, "--fill"}, &out, &err), ExitCode::Done);
    QVERIFY2(QString::fromUtf8(err).contains("読みを入れたもの 2 件、推定できなかったもの 1 件"), err.constData());
    const QList<QStringList> rows = book.rows();
    QCOMPARE(rows[0][1], "ﾔﾏﾀﾞ ﾀﾛｳ");
    QCOMPARE(rows[1][1], "ﾔﾏﾀﾞ ｼﾞﾛｳ"); // a typed reading is never replaced
    QCOMPARE(rows[2][1], "");
    QCOMPARE(rows[3][1], "ｻﾄｳ ﾊﾅｺ");
    // Nothing left to fill: the second run changes nothing.
    QCOMPARE(run({"readings", "--book", book.path, "--fill"}, &out, &err), ExitCode::Done);
    QVERIFY(QString::fromUtf8(err).contains("読みを入れたもの 0 件"));
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
