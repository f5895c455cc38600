// Japan Post's postal codes: a few real places of the data (tests/data/postal) converted as the
// build converts the whole, then looked up both ways, split, checked, and asked of `nurabe`.
#include "Fixture.h"
#include "PostalFixture.h"

#include "postal/PlaceText.h"
#include "postal/PostalData.h"

#include <QProcess>
#include <QtTest>

// Converts a small set of postal data once, then tests lookups on it in the test process and
// through the `nurabe` program. initTestCase() has to succeed first: it leaves the database's path
// in m_db and the open data in m_data, which the later slots share. Each slot ending in _data
// supplies the rows for the slot of the same name. The command-line slot hands m_db to the child
// process, so both sides read the same file.
class TestPostal : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_db;
    // Declared after m_dir, so it is destroyed before the temporary folder that holds its database
    // is removed.
    std::unique_ptr<PostalData> m_data;

    // Returns the exit code after waiting up to 60 seconds. A buffer that is passed is
    // overwritten, not appended to, so callers can reuse `out` and `err` from run to run.
    int nurabe(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr)
    {
        QProcess p;
        p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe", args);
        // Gives the child end-of-file on its standard input, so a read there cannot hold it until
        // the timeout.
        p.closeWriteChannel();
        p.waitForFinished(60000);
        if (out)
            *out = p.readAllStandardOutput();
        if (err)
            *err = p.readAllStandardError();
        return p.exitCode();
    }

private slots:
    void initTestCase()
    {
        m_db = installPostalData(m_dir.path());
        QVERIFY(!m_db.isEmpty());
        m_data = std::make_unique<PostalData>(m_db);
        // A failure here stops Qt Test from running the other slots, which use m_data without
        // checking it.
        QVERIFY2(m_data->available(), qPrintable(m_data->unavailable()));
    }

    void codesTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::newRow("digits") << "1000001" << "1000001";
        QTest::newRow("with a dash") << "100-0001" << "1000001";
        // Full-width digits and dash come back as plain ASCII digits, with the mark and the dash
        // gone.
        QTest::newRow("full-width, with 〒") << "〒１００－０００１" << "1000001";
        QTest::newRow("six digits") << "100000" << "";
        QTest::newRow("eight digits") << "10000011" << "";
        // The last character is a lower-case L, which leaves only six digits.
        QTest::newRow("a letter") << "100-000l" << "";
        // Dropping the dash would leave 1000001, a full seven digits, so this row shows that the
        // dash's position counts too.
        QTest::newRow("dash in the wrong place") << "1000-001" << "";
    }
    void codesTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QCOMPARE(PlaceText::code(typed), code);
    }

    void byCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("one town") << "1000001" << QStringList{"東京都千代田区千代田"};
        // The lists are compared in order, so 厚別区 must come before 清田区.
        QTest::newRow("a code of two wards") << "004-0000" << QStringList{"北海道札幌市厚別区", "北海道札幌市清田区"};
        QTest::newRow("a business's own code") << "0018501" << QStringList{"北海道札幌市北区北二十九条西２丁目１番１号"};
        QTest::newRow("Kyoto") << "6008216" << QStringList{"京都府京都市下京区東塩小路町"};
        // This and the six-digit row both give an empty list; only check() tells a code that does
        // not exist from one that is malformed.
        QTest::newRow("does not exist") << "1000009" << QStringList{};
        QTest::newRow("six digits") << "100000" << QStringList{};
    }
    void byCode()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, addresses);
        QStringList got;
        for (const PostalData::Place& p : m_data->byCode(code))
            got << p.address();
        QCOMPARE(got, addresses);
    }

    void byAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("place"); // the place name as typed
        QTest::newRow("block number") << "東京都千代田区千代田1-1" << QStringList{"1000001"} << "東京都千代田区千代田";
        QTest::newRow("full-width, building") << "東京都千代田区千代田１－１　千代田ビル３Ｆ" << QStringList{"1000001"}
                                             << "東京都千代田区千代田";
        // 二丁目 belongs to the rest, not to the town: the split is 東京都世田谷区桜新町 and 二丁目25番3号
        // コーポ桜新町201.
        QTest::newRow("丁目 in kanji, building with a space")
            << "東京都世田谷区桜新町二丁目25番3号 コーポ桜新町201" << QStringList{"1540015"} << "東京都世田谷区桜新町";
        // The first number is part of the town's name and the next one is not: 北29条西 stays in the
        // place and 2-1-1 is the rest.
        QTest::newRow("a number in the town's name, in digits")
            << "北海道札幌市北区北29条西2-1-1" << QStringList{"0010029"} << "北海道札幌市北区北29条西";
        QTest::newRow("大字, 郡") << "岩手県紫波郡矢巾町大字南矢幅13-123" << QStringList{"0283615"}
                                << "岩手県紫波郡矢巾町大字南矢幅";
        // Exactly one code is expected, so the business's entry of the same name must not add a
        // second.
        QTest::newRow("a town and a business's 字 town of one name")
            << "福島県郡山市石塚1-2-3" << QStringList{"9638825"} << "福島県郡山市石塚";
        // The whole address is the place name here, which leaves the rest empty.
        QTest::newRow("no prefecture, no 郡") << "矢巾町南矢幅" << QStringList{"0283615"} << "矢巾町南矢幅";
        // The numerals 一十二 run together, and the cut has to fall inside them: 金田一 ends the place
        // and 十二番地 is the rest.
        QTest::newRow("a town ending in a numeral, number in kanji")
            << "岩手県二戸市金田一十二番地" << QStringList{"0285711"} << "岩手県二戸市金田一";
        QTest::newRow("Kyoto's street and direction")
            << "京都市下京区烏丸通七条下る東塩小路町721-1" << QStringList{"6008216"}
            << "京都市下京区烏丸通七条下る東塩小路町";
        // Without a recognised place, the place is empty and split() hands back the whole address
        // as the rest.
        QTest::newRow("Latin letters") << "1600 Pennsylvania Ave NW, Washington" << QStringList{} << "";
        QTest::newRow("another country's") << "Berlin, Kastanienstr. 24" << QStringList{} << "";
    }
    void byAddress()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, codes);
        QFETCH(QString, place);
        QStringList got;
        for (const PostalData::Place& p : m_data->byAddress(address))
            got << p.code;
        QCOMPARE(got, codes);
        const PostalData::Split split = m_data->split(address);
        QCOMPARE(split.place, place);
        // The rest begins after the blanks that followed the place name.
        QString rest = address.mid(place.size());
        // Strips ASCII and ideographic spaces at the front only; the one before 千代田ビル３Ｆ is inside
        // the rest and must survive.
        while (rest.startsWith(u' ') || rest.startsWith(QChar(0x3000)))
            rest.remove(0, 1);
        QCOMPARE(split.rest, rest);
        QVERIFY(place.isEmpty() || !split.rest.isEmpty() || address == place);
    }

    void check_data()
    {
        QTest::addColumn<QString>("postal");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("verdict");
        QTest::newRow("fits") << "100-0001" << "東京都千代田区千代田1-1" << int(PostalData::Fits);
        // Mismatch rather than NoSuchCode: the code exists but belongs elsewhere.
        QTest::newRow("another town's") << "100-0002" << "東京都千代田区千代田1-1" << int(PostalData::Mismatch);
        QTest::newRow("none") << "" << "東京都千代田区千代田1-1" << int(PostalData::NoCode);
        QTest::newRow("six digits") << "100-000" << "東京都千代田区千代田1-1" << int(PostalData::NotSevenDigits);
        QTest::newRow("eight digits") << "100-00011" << "東京都千代田区千代田1-1" << int(PostalData::NotSevenDigits);
        QTest::newRow("does not exist") << "1000009" << "東京都千代田区千代田1-1" << int(PostalData::NoSuchCode);
        // The code is real but the address names no known place, so the answer is CannotTell and
        // not Mismatch.
        QTest::newRow("abroad") << "1000001" << "Berlin" << int(PostalData::CannotTell);
        // 清田区 is the second of this code's two places, so matching any one of them is enough.
        QTest::newRow("a code of two wards") << "0040000" << "北海道札幌市清田区" << int(PostalData::Fits);
        // Large offices' own codes, with the addresses Japan Post gives them (each was called wrong).
        QTest::newRow("an office on a Kyoto street")
            << "6008502" << "京都府京都市下京区河原町通松原上る幸竹町385番地" << int(PostalData::Fits);
        QTest::newRow("another, its town after the street")
            << "6008506" << "京都府京都市下京区塩小路通烏丸西入東塩小路町５７９番地" << int(PostalData::Fits);
        QTest::newRow("another, with its building")
            << "6008566" << "京都府京都市下京区烏丸通四条下る水銀屋町620番地 COCON KARASUMA 8階" << int(PostalData::Fits);
        QTest::newRow("an office in Sapporo's numbered blocks")
            << "0608519" << "北海道札幌市中央区北一条西4丁目2番地4 NTT大通4丁目ビル" << int(PostalData::Fits);
        // The code's own area and the address lie in different prefectures, yet the pair fits.
        QTest::newRow("a post-office box's code, the box in another prefecture")
            << "1008639" << "埼玉県川越市大字今福825-3 メールハウス今福センター" << int(PostalData::Fits);
        // The counterpart of the rows above: 6008502 fits its Kyoto office, but that must not make
        // it fit a Tokyo address.
        QTest::newRow("an office's code on another address")
            << "6008502" << "東京都千代田区千代田1-1" << int(PostalData::Mismatch);
    }
    void check()
    {
        QFETCH(QString, postal);
        QFETCH(QString, address);
        QFETCH(int, verdict);
        QCOMPARE(int(m_data->check(postal, address)), verdict);
    }

    void missingOrDamagedData()
    {
        PostalData missing(m_dir.path() + "/none.db");
        QVERIFY(!missing.available());
        QVERIFY(missing.unavailable().contains("ありません"));
        QVERIFY(missing.byCode("1000001").isEmpty());
        // This pair would be right with the data present; without it the verdict is CannotTell,
        // not NoSuchCode.
        QCOMPARE(int(missing.check("1000001", "東京都千代田区千代田")), int(PostalData::CannotTell));
        QFile bad(m_dir.path() + "/bad.db");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The file exists and is not empty but holds no database, so the message must differ from
        // the one for a missing file.
        bad.write(QByteArray(8192, 'x'));
        bad.close();
        PostalData damaged(bad.fileName());
        QVERIFY(!damaged.available());
        QVERIFY(damaged.unavailable().contains("壊れています"));
        QByteArray err;
        QCOMPARE(nurabe({"postal", "--data", bad.fileName(), "1000001"}, nullptr, &err), 1);
        QVERIFY(QString::fromUtf8(err).contains("壊れています"));
    }

    void commandLine()
    {
        QByteArray out, err;
        QCOMPARE(nurabe({"postal", "--data", m_db, "100-0001"}, &out), 0);
        QCOMPARE(QString::fromUtf8(out).trimmed(), QStringLiteral("〒100-0001  東京都千代田区千代田（ﾄｳｷｮｳﾄ ﾁﾖﾀﾞｸ ﾁﾖﾀﾞ）"));
        QCOMPARE(nurabe({"postal", "--data", m_db, "東京都千代田区千代田1-1"}, &out), 0);
        QVERIFY(out.startsWith("〒100-0001"));
        // Five digits are refused as a malformed code, with the reason on standard error.
        QCOMPARE(nurabe({"postal", "--data", m_db, "10000"}, &out, &err), 1);
        QVERIFY(QString::fromUtf8(err).contains("７桁"));
        QCOMPARE(nurabe({"postal", "--data", m_db, "Berlin"}, &out, &err), 1);
        QVERIFY(out.isEmpty());
        // A book with one record of each fault, a right one and a blank one.
        Book book(Rows{{"", "山田 太郎", "100-0001", "東京都千代田区千代田1-1"},
                       {"", "鈴木 一郎", "100-0002", "東京都千代田区千代田1-1"},
                       {"", "佐藤 花子", "10000", "東京都千代田区千代田1-1"},
                       {"", "田中 次郎", "", "東京都千代田区千代田1-1"},
                       {"", "高橋 三郎", "1000009", "東京都千代田区千代田1-1"},
                       {}});
        // Exit code 3 reports that faults were found, apart from the 1 of a failed run. Six
        // records give four lines: the right one, ID 1, and the blank one are not listed.
        QCOMPARE(nurabe({"check", "--book", book.path, "--data", m_db}, &out, &err), 3);
        const QStringList lines = QString::fromUtf8(out).trimmed().split('\n');
        // QCOMPARE leaves the slot on failure, so the indexing of lines[0] to lines[3] below stays
        // in range.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith("ID 2  鈴木 一郎") && lines[0].endsWith("〒と住所が合いません"));
        QVERIFY(lines[1].startsWith("ID 3") && lines[1].endsWith("７桁ではありません（枠は空けて印刷します）"));
        QVERIFY(lines[2].startsWith("ID 4") && lines[2].endsWith("郵便番号がありません"));
        QVERIFY(lines[3].startsWith("ID 5") && lines[3].endsWith("その郵便番号はありません"));

        // An import fills an empty code where the town settles it, and says how many.
        QFile cards(m_dir.path() + "/cards.vcf");
        QVERIFY(cards.open(QIODevice::WriteOnly));
        // The code is the sixth field of ADR. The four cards have an address that settles the
        // code, a code that does not fit the address, a ward without a town, and a foreign
        // address.
        cards.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:一\r\nADR:;;東京都千代田区千代田1-1;;;;\r\nEND:VCARD\r\n"
                    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:二\r\nADR:;;東京都千代田区千代田1-1;;;100-0002;\r\nEND:VCARD\r\n"
                    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:三\r\nADR:;;北海道札幌市清田区;;;;\r\nEND:VCARD\r\n"
                    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:四\r\nADR:;;Berlin;;;;\r\nEND:VCARD\r\n");
        // Flushes the cards to disk before the child process reads them.
        cards.close();
        Book empty;
        QCOMPARE(nurabe({"import", "--book", empty.path, "--fill-postal", "--postal-data", m_db, cards.fileName()},
                        &out, &err),
                 0);
        QVERIFY(QString::fromUtf8(err).contains("郵便番号を住所から入れたもの 1 件"));
        // The code is at index 3 in a row read back, though at index 2 in the Rows literals above.
        // It is filled in with its dash.
        QCOMPARE(empty.row(1)[3], QStringLiteral("100-0001"));
        QCOMPARE(empty.row(2)[3], QStringLiteral("100-0002")); // a code already there stays
        QCOMPARE(empty.row(3)[3], QString());                  // a city alone settles nothing
        QCOMPARE(empty.row(4)[3], QString());
        QCOMPARE(nurabe({"import", "--book", empty.path, "--fill-postal", "--postal-data", m_dir.path() + "/none.db",
                         cards.fileName()},
                        &out, &err),
                 1);
        // Still the four rows of the first import: missing postal data makes the run fail without
        // adding any card.
        QCOMPARE(empty.rows().size(), 4);
    }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestPostal)
#include "tst_postal.moc"
