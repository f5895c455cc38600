// Files made to hurt a reader: each is read to a clear end, with what it held or a word on why
// not, however its bytes are shaped and however they arrive.
#include "Fixture.h"

#include "exchange/Exchange.h"
#include "exchange/VCard.h"

#include <QProcess>
#include <QtTest>

namespace {

// Room for the whole result is reserved first, so even a million pieces are appended without the
// buffer growing step by step.
QByteArray repeated(const QByteArray& piece, int times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test: it
// fills the table for the slot of the same name, whose body then runs once per row, and QFETCH
// reads the columns by name. A renamed slot or column must therefore be renamed in both places.
class TestHostile : public QObject {
    Q_OBJECT
private slots:
    void lineEnds_data();
    void lineEnds();
    void oddCards_data();
    void oddCards();
    void foldEndsOnBytesThatAreNotText();
    void csvShapes_data();
    void csvShapes();
    void formulasMadeTextForSpreadsheets();
    void readingDoesNotDependOnHowBytesArrive_data();
    void readingDoesNotDependOnHowBytesArrive();
    void noCoreDumps();
};

void TestHostile::lineEnds_data()
{
    QTest::addColumn<QByteArray>("end");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR alone") << QByteArray("\r");
    // Taken as CR and then CR LF, this ending would put an empty line after every real one and cut
    // the folded NOTE from its continuation.
    QTest::newRow("CR CR LF (iOS 5 and 6)") << QByteArray("\r\r\n");
}

void TestHostile::lineEnds()
{
    QFETCH(QByteArray, end);
    // Written with plain LF so that one replace() below can turn each line end, those inside
    // values too, into the one under test. The first NOTE is folded, so line end and space vanish
    // on joining; the second has a quoted-printable soft break, where "=" and the line end vanish.
    const QByteArray card = "BEGIN:VCARD\nVERSION:3.0\nFN:山田 太郎\nEMAIL:bob@example.com\nNOTE:長い\n メモ\n"
                            "NOTE;ENCODING=QUOTED-PRINTABLE:=E3=81=82=\n=E3=81=84\nEND:VCARD\n";
    QByteArray file = card + card;
    // The card stands twice in the file, so the end of one and the start of the next are read with
    // this line end as well.
    file.replace("\n", end);
    const ReadResult r = Exchange::read(file);
    QCOMPARE(r.issues.size(), 0);
    QCOMPARE(r.contacts.size(), 2);
    for (const Contact& c : r.contacts) {
        QCOMPARE(c[Contact::Name], QStringLiteral("山田 太郎"));
        QCOMPARE(c[Contact::Email], QStringLiteral("bob@example.com"));
        QCOMPARE(c.extras.value(0).second, QStringLiteral("長いメモ"));
        QCOMPARE(c.extras.value(1).second, QStringLiteral("あい"));
    }
}

void TestHostile::oddCards_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("unreadable");
    QTest::addColumn<QString>("says");
    // An ordinary card set behind the bad ones: that it is still read shows the reader found its
    // place again.
    const QByteArray real = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:青木\r\nEND:VCARD\r\n";
    QTest::newRow("100 000 empty cards") << repeated("BEGIN:VCARD\r\nEND:VCARD\r\n", 100000) + real << 1 << 0
                                         << "何も書かれていない 100000 件";
    // The length is given because a QByteArray made from a bare literal would stop at the first
    // NUL. It counts 13 bytes for BEGIN, 13 for the FN line (3 + 3 + 2 + 3 + 2) and 11 for END, 37
    // in all.
    QTest::newRow("NUL bytes in a name") << QByteArray("BEGIN:VCARD\r\nFN:青\0\0木\r\nEND:VCARD\r\n", 37) << 1 << 0
                                         << "NUL 文字 2 個";
    // Each BEGIN is followed by another before any END, so a million cards count as unreadable and
    // only the last, real one is read. The remark speaks of 999700 further problems: the other 300
    // are told one by one.
    QTest::newRow("a million BEGIN lines")
        << repeated("BEGIN:VCARD\r\n", 1000000) + real << 1 << 1000000 << "ほかに 999700 件の問題";
    QTest::newRow("a card of 20 000 properties")
        << "BEGIN:VCARD\r\n" + repeated("X-A:1\r\n", 20000) + "FN:x\r\nEND:VCARD\r\n" + real << 1 << 1
        << "大きすぎます";
    // 17 MB of one value in folded pieces: the line cap holds for joined lines too.
    QTest::newRow("a folded value past the line cap")
        << "BEGIN:VCARD\r\nNOTE:" + repeated("0123456789012345678901234567890123456789\r\n ", 17 * 26215) +
               "\r\nEND:VCARD\r\n"
        << 0 << 0 << "長すぎます";
    // Each physical line carries 36 encoded characters, so the joined value has 36 × 26215 × 18 =
    // 16987320, though it would decode to a third of that. As in the row above, the refusal shows
    // only in the message: no card is read and none counted as unreadable.
    QTest::newRow("soft breaks past the line cap")
        << "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE:" +
               repeated("=41=42=43=44=45=46=47=48=49=4A=4B=4C=\r\n", 18 * 26215) + "\r\nEND:VCARD\r\n"
        << 0 << 0 << "長すぎます";
}

void TestHostile::oddCards()
{
    QFETCH(QByteArray, file);
    QFETCH(int, read);
    QFETCH(int, unreadable);
    QFETCH(QString, says);
    int taken = 0;
    QBuffer in(&file);
    in.open(QIODevice::ReadOnly);
    // This form of read() hands over the contacts one at a time, so they are counted here. QVERIFY
    // returns from the lambda only: a failure is recorded, but the reading goes on.
    const ReadResult r = Exchange::read(in, [&](Contact&& c) {
        ++taken;
        QVERIFY(!c[Contact::Name].contains(QChar(0)));
    });
    QCOMPARE(taken, read);
    QCOMPARE(r.unreadable, unreadable);
    QVERIFY(r.issues.size() <= ReadResult::kMaxIssues);
    // The expected words may stand in a remark on the whole file or in a single issue, so both are
    // searched.
    QStringList words = r.remarks();
    for (const Issue& i : r.issues)
        words << i.message;
    // Only the first three messages are printed on failure, as there may be hundreds.
    QVERIFY2(words.join('\n').contains(says), qPrintable(words.mid(0, 3).join('\n')));
}

void TestHostile::foldEndsOnBytesThatAreNotText()
{
    // A phone's Shift_JIS half-width kana are, read as UTF-8, nothing but continuation bytes: no
    // character starts anywhere in the value, and the fold must still move on.
    const QByteArray kana(300, char(0xB1));
    const QByteArray folded = VCard::fold("NOTE:" + kana);
    // Splitting at LF leaves the CR on each piece, so 76 here means at most 75 bytes of text.
    for (const QByteArray& l : folded.split('\n'))
        QVERIFY(l.size() <= 76);
    // Taking out every fold must give back the same bytes, which shows that none was lost, doubled
    // or replaced as bad UTF-8. The copy is needed because replace() changes its object.
    QCOMPARE(QByteArray(folded).replace("\r\n ", ""), "NOTE:" + kana + "\r\n");
    // The same through a merge, as a sync does after the server changed the card.
    const QByteArray server = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:ｱ\r\nNOTE:" + kana + "\r\nEND:VCARD\r\n";
    Contact c;
    c[Contact::Name] = QStringLiteral("青木");
    const QByteArray merged = VCard::merged(server, c, {});
    QVERIFY(merged.contains("FN:青木"));
    // The server's card has 352 bytes. The bound leaves room for new folds and the longer name,
    // but not for output that repeats itself.
    QVERIFY(merged.size() < 1000);
}

void TestHostile::csvShapes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("fatal");
    QTest::addColumn<int>("read");
    QTest::addColumn<QString>("says");
    QTest::newRow("a header of 100 000 cells") << "シメイ,氏名" + repeated("a,", 100000) + "\r\n"
                                               << true << 0 << "項目が多すぎます";
    QTest::newRow("a row of 10 MB of commas") << "シメイ,氏名\r\n" + QByteArray(10 * 1024 * 1024, ',') + "\r\n"
                                              << true << 0 << "項目が多すぎます";
    // Both bad bytes are in one field, and the count is of values, not bytes, hence 1. The row is
    // kept all the same, so two contacts are read.
    QTest::newRow("bytes that are not UTF-8") << QByteArray("シメイ,氏名\r\nｱｵｷ,青木\r\nｲ,\xff\xfe\r\n") << false << 2
                                              << "1 個の値に UTF-8 として読めないバイト";
    QTest::newRow("NUL bytes") << QByteArray("シメイ,氏名\r\nｱｵｷ,青\0木\r\n", 33) << false << 1 << "NUL 文字 1 個";
    // Rows of nothing but commas are counted in a remark and give no contact, and they do not make
    // the file fatal.
    QTest::newRow("another program's empty rows")
        << QByteArray("First Name,Last Name,E-mail Address\r\n,,\r\n,,\r\nTaro,Yamada,t@example.jp\r\n") << false << 1
        << "何も書かれていない 2 件";
}

void TestHostile::csvShapes()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, fatal);
    QFETCH(int, read);
    QFETCH(QString, says);
    const ReadResult r = Exchange::read(file);
    QCOMPARE(r.fatal, fatal);
    QCOMPARE(r.contacts.size(), read);
    for (const Contact& c : r.contacts)
        QVERIFY(!c[Contact::Name].contains(QChar(0)));
    QStringList words = r.remarks();
    for (const Issue& i : r.issues)
        words << i.message;
    QVERIFY2(words.join('\n').contains(says), qPrintable(words.join('\n')));
}

// The values cover both sides of the rule: "=", "@" and a sign followed by more than a number get
// an apostrophe in front, while a telephone number and plain text stay as they are.
void TestHostile::formulasMadeTextForSpreadsheets()
{
    Contact c;
    c[Contact::Name] = QStringLiteral("=HYPERLINK(\"http://x\")");
    c[Contact::HomeTel] = QStringLiteral("+81-3-0000-0000");
    c[Contact::Mobile] = QStringLiteral("-2+3+cmd|' /C calc'!A0");
    c[Contact::Email] = QStringLiteral("@evil");
    c[Contact::Address] = QStringLiteral("東京都");
    // A sign before a telephone number alone is no formula; before anything else it may be one.
    for (const auto f : {Exchange::GoogleCsv, Exchange::OutlookCsv}) {
        QByteArray line;
        Issue refused;
        QVERIFY(Exchange::Writer(f, Kana::AsStored, true).add(c, 1, 1, &line, &refused));
        const QString text = QString::fromUtf8(line);
        // The name shows both steps: the apostrophe goes in front of the value, then the field is
        // quoted and its inner quotes are doubled.
        QVERIFY2(text.contains("\"'=HYPERLINK(\"\"http://x\"\")\"") && text.contains(",+81-3-0000-0000,") &&
                     text.contains("'-2+3+cmd|") && text.contains(",'@evil,") && text.contains(",東京都,"),
                 qPrintable(text));
    }
    // Our own CSV gives the values back exactly.
    QByteArray ours;
    Issue refused;
    QVERIFY(Exchange::Writer(Exchange::OurCsv, Kana::AsStored).add(c, 1, 1, &ours, &refused));
    // The row is put behind what begin() returns, so the reader gets a whole file. Comparing all
    // the fields also shows that no apostrophe has stayed in a value.
    const ReadResult back = Exchange::read(Exchange::Writer(Exchange::OurCsv, Kana::AsStored).begin() + ours);
    QCOMPARE(back.contacts.value(0).fields, c.fields);
}

void TestHostile::readingDoesNotDependOnHowBytesArrive_data()
{
    QTest::addColumn<QString>("name");
    // The rows come from the folder itself, so a sample file added there is tested without a
    // change here.
    for (const QString& n : QDir(qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/data")
                                .entryList({"*.vcf", "*.csv"}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(n)) << n;
}

void TestHostile::readingDoesNotDependOnHowBytesArrive()
{
    // `nurabe import -` reading a pipe left non-blocking, fed five bytes at a time (the first five
    // alone for a while), says what it says of the file read whole.
    QFETCH(QString, name);
    Book book;
    const QString file = qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/data/" + name;
    const QString nurabe = qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe";
    auto import = [&](const QString& feed) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The forked child writes the file into the pipe while the parent becomes nurabe, so the
        // process waited for below is the tool itself. The parent has to close its write end, or
        // the tool would never see the end of the input. Only the read end is made non-blocking;
        // the child's writes still wait for room.
        const QString script =
            QStringLiteral("import os, sys, time\n"
                           "r, w = os.pipe()\n"
                           "if os.fork() == 0:\n"
                           "    os.close(r)\n"
                           "    data = open(sys.argv[1], 'rb').read()\n"
                           "    step = int(sys.argv[2])\n"
                           "    for i in range(0, len(data), step):\n"
                           "        os.write(w, data[i:i + step])\n"
                           "        time.sleep(0 if step > len(data) else 0.5 if i == 0 else 0.0005)\n"
                           "    os._exit(0)\n"
                           "os.close(w)\n"
                           "os.dup2(r, 0)\n"
                           "os.set_blocking(0, False)\n"
                           "os.execv(sys.argv[3], sys.argv[3:])\n");
        // After -c, sys.argv[1] is the file, [2] the step, and everything from [3] on is the
        // tool's own command line. Both runs use the same book, and --dry-run keeps the first from
        // changing what the second is compared with.
        p.start("python3", {"-c", script, file, feed, nurabe, "import", "--dry-run", "--book", book.path, "-"});
        p.waitForFinished(120000);
        return p.readAll();
    };
    QFile whole(file);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // A step one larger than the file makes a single write with no pause: a file of 100 bytes gets
    // step 101.
    const QByteArray expected = import(QString::number(whole.size() + 1));
    // Without this, two runs that failed in the same way would compare equal and pass.
    QVERIFY2(expected.contains("追加"), expected.constData());
    QCOMPARE(import("5"), expected);
}

void TestHostile::noCoreDumps()
{
    // Waiting for a book's password, the tool already allows itself no core file.
    Book book(Rows{{"ｱ"}}, QStringLiteral("鍵"));
    QProcess p;
    p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe",
            {"export", "--book", book.path, "--password-fd", "0", "--format", "csv", book.dir.path() + "/out.csv"});
    QVERIFY(p.waitForStarted());
    // Reads the limit from outside, through Linux's /proc. simplified() shrinks the column padding
    // to single spaces, and an empty result, when the line can't be found, just lets the retry
    // below go on.
    auto coreLimit = [&] {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(p.processId()));
        limits.open(QIODevice::ReadOnly);
        for (const QByteArray& line : limits.readAll().split('\n'))
            if (line.startsWith("Max core file size"))
                return line.simplified();
        return QByteArray();
    };
    // Retried because waitForStarted() may return before the program has lowered its limit. The
    // password has not been sent yet, so the tool can't finish and take its /proc entry with it.
    // The two zeros are the soft and the hard limit.
    QTRY_COMPARE_WITH_TIMEOUT(coreLimit(), QByteArray("Max core file size 0 0 bytes"), 10000);
    // Only now does the tool get its password; the exit code shows that the export works under
    // that limit.
    p.write("鍵\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
