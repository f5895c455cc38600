// The phone played by a second, independent CardDAV client: Debian's vdirsyncer keeping a folder
// of .vcf files in step with the same Radicale collection as the book, the folder edited as a
// phone edits its own cards. Skips when either is not installed (scripts/test installs both).
#include "DavServer.h"
#include "Fixture.h"
#include "Skip.h"

#include "exchange/VCard.h"
#include "store/Addressee.h"
#include "store/Database.h"
#include "sync/SyncStore.h"
#include "sync/Syncer.h"
#include "transfer/BookExchange.h"

#include <QStandardPaths>

namespace {

// Holds a phone's cards as files in a temporary folder, with a vdirsyncer config that pairs that
// folder with one server collection. write() and remove() touch only the files; nothing reaches or
// leaves the server until sync() runs the program.
class VdirPhone {
public:
    explicit VdirPhone(const QUrl& collection)
    {
        QDir(m_dir.path()).mkpath("cards");
        QDir(m_dir.path()).mkpath("status");
        QFile config(m_dir.path() + "/config");
        config.open(QIODevice::WriteOnly);
        // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the folder path
        // or URL can't be taken for a placeholder. With collections set to null the two storages
        // are paired directly. No conflict rule is given, so vdirsyncer fails when a card changed
        // on both sides since its last run; tests push the phone's edit before the book syncs.
        config.write(
            QString("[general]\nstatus_path = \"%1/status/\"\n\n"
                    "[pair phone]\na = \"phone_cards\"\nb = \"phone_server\"\ncollections = null\n\n"
                    "[storage phone_cards]\ntype = \"filesystem\"\npath = \"%1/cards/\"\nfileext = \".vcf\"\n\n"
                    "[storage phone_server]\ntype = \"carddav\"\nurl = \"%2\"\nusername = \"alice\"\n"
                    "password = \"secret\"\n")
                .arg(m_dir.path(), collection.toString())
                .toUtf8());
        // Closing flushes the text to disk before another process reads it.
        config.close();
        // vdirsyncer refuses to sync a pair that was never discovered. A constructor can't report
        // failure through QVERIFY, so this aborts instead.
        if (!run({"discover"}))
            qFatal("vdirsyncer discover failed");
    }
    static bool available() { return !QStandardPaths::findExecutable("vdirsyncer").isEmpty(); }

    bool sync() { return run({"sync"}); }
    QString path(const QString& name) const { return m_dir.path() + "/cards/" + name; }
    // Replaces the whole file. Under an existing name vdirsyncer sees an edit of that card, under
    // a new name a new card.
    void write(const QString& name, const QByteArray& card)
    {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(card);
    }
    void remove(const QString& name) { QFile::remove(path(name)); }
    // The phone's cards by file name.
    QMap<QString, QByteArray> cards() const
    {
        QMap<QString, QByteArray> out;
        for (const QString& name : QDir(m_dir.path() + "/cards").entryList({"*.vcf"}, QDir::Files)) {
            QFile f(path(name));
            f.open(QIODevice::ReadOnly);
            out.insert(name, f.readAll());
        }
        return out;
    }
    // The file whose card has this FN.
    QString named(const QString& fn) const
    {
        // Kept in a variable because cards() reads the folder afresh each time: begin() and end()
        // must come from the same map.
        const auto all = cards();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (field(it.value(), "FN") == fn)
                return it.key();
        // Empty when no card matches, which everyPairing uses to tell that a card is gone. With
        // several matches the first by file name wins.
        return {};
    }

private:
    bool run(const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("vdirsyncer", QStringList{"-c", m_dir.path() + "/config"} + args);
        // Ends standard input, so a question from vdirsyncer meets end of file rather than waiting
        // for an answer.
        p.closeWriteChannel();
        // The order matters: the exit status and code mean something only once the process has
        // finished, and the code only after a normal exit. Failing to start, or running past two
        // minutes, also counts as failure.
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok)
            qWarning("vdirsyncer %s: %s", qPrintable(args.join(' ')), p.readAll().constData());
        return ok;
    }
    QTemporaryDir m_dir;
};

// Changes the book over a connection of its own, closed before returning, the way an edit between
// two syncs would.
void exec(const Book& book, const QString& sql)
{
    sqlite3* db = book.connect();
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Joins folded lines, then turns line ends into plain newlines. Folds must go first, since they
// begin with the same CRLF, and while the card is still bytes, since a fold may fall inside a
// multi-byte character. For example "TITLE:部\r\n 長\r\n" becomes "TITLE:部長\n".
QString unfolded(const QByteArray& card)
{
    return QString::fromUtf8(QByteArray(card).replace("\r\n ", "").replace("\r\n", "\n"));
}

} // namespace

// An edit crosses in two steps: vdirsyncer moves it between folder and server, Syncer between
// server and book. So a phone edit needs phone.sync() and then sync(), and a book edit the
// reverse. Each test makes its own Setup and Book, so no state passes from one to the next.
class TestPhone : public QObject {
    Q_OBJECT

    Syncer::Outcome sync(const Book& book, const Server& server)
    {
        Database::Failure why;
        // Opened anew for each sync and closed on return, so tests may open the book themselves
        // between calls.
        const auto db = Database::open(book.path, book.password, Database::Shared, &why);
        if (!db)
            qFatal("cannot open the book");
        DavClient client(server.url(), "alice", "secret");
        Syncer::Options o;
        o.collection = server.url();
        return Syncer::run(*db, client, o);
    }
    // A collection on a new server, with the phone's folder synced to it.
    struct Setup {
        Server server;
        VdirPhone* phone = nullptr;
        Setup()
        {
            // The collection has to exist before VdirPhone is made, because its constructor runs
            // discover against it.
            Phone http(server.url());
            http.makeBook();
            phone = new VdirPhone(server.url());
        }
        // The destructor body runs before members are destroyed, so the phone goes while the
        // server still stands.
        ~Setup() { delete phone; }
    };

private slots:
    void initTestCase()
    {
        if (!Server::available() || Server::xandikos())
            NU_SKIP("Radicale is not installed; scripts/test installs it.");
        if (!VdirPhone::available())
            NU_SKIP("vdirsyncer is not installed; scripts/test installs it.");
    }
    void everyPairing_data();
    void everyPairing();
    void phoneEditsOfOurCard_data();
    void phoneEditsOfOurCard();
    void importThenSync();
    void ourEditsKeepThePhonesCard();
    void nothingChangedLeavesThePhonesReadings();
    void phonesHouseholdSurvivesOurTitle();
};

void TestPhone::everyPairing_data()
{
    // The shared table must supply the six columns that everyPairing fetches, with the same names
    // and types.
    pairingTable();
}

void TestPhone::everyPairing()
{
    QFETCH(QString, here);
    QFETCH(QString, there);
    QFETCH(bool, kept);
    QFETCH(QString, mobile);
    QFETCH(QString, email);
    QFETCH(int, conflicts);
    Setup s;
    VdirPhone& phone = *s.phone;
    phone.write("hanako.vcf", kPhoneCard);
    QVERIFY(phone.sync());
    Book book(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田一－一"}});
    Syncer::Outcome o = sync(book, s.server);
    QCOMPARE(o.kind, Syncer::Outcome::Done);
    // One card comes here and one goes there, which makes two.
    QCOMPARE(o.addedHere + o.addedThere, 2);
    QVERIFY(phone.sync());
    QCOMPARE(phone.cards().size(), 2);
    // Still hiragana, so the first sync did not write the phone's card back with the book's
    // half-width reading.
    QCOMPARE(field(phone.cards()["hanako.vcf"], "X-PHONETIC-LAST-NAME"), QStringLiteral("さとう"));

    // Both sides now start from the same synced state, and both edits are made before either side
    // syncs again. A value not named in these branches leaves its side untouched.
    if (here == "mobile")
        exec(book, "UPDATE 個人住所録 SET 携帯TEL = '080-0000-0001' WHERE 氏名 = '佐藤 花子'");
    else if (here == "delete")
        exec(book, "DELETE FROM 個人住所録 WHERE 氏名 = '佐藤 花子'");
    if (there == "email")
        phone.write("hanako.vcf", QByteArray(kPhoneCard).replace("hanako@example.jp", "new@example.jp"));
    else if (there == "mobile")
        phone.write("hanako.vcf", QByteArray(kPhoneCard).replace("090-1111-2222", "070-9999-9999"));
    else if (there == "delete")
        phone.remove("hanako.vcf");
    // The phone pushes first, so the server already holds its edit when the book syncs and Syncer
    // has to settle the two. The phone's next sync fetches the result.
    QVERIFY(phone.sync());
    o = sync(book, s.server);
    QVERIFY2(o.kind == Syncer::Outcome::Done, qPrintable(o.error));
    QCOMPARE(o.conflicts, conflicts);
    QVERIFY(phone.sync());

    const Rows local = book.rows("WHERE 氏名 = '佐藤 花子'");
    // Looked up by name, since a card that was deleted and then put back need not return under its
    // old file name.
    const QString file = phone.named("佐藤 花子");
    QCOMPARE(local.size(), kept ? 1 : 0);
    QCOMPARE(!file.isEmpty(), kept);
    QCOMPARE(phone.cards().size(), kept ? 2 : 1);
    if (kept) {
        const QByteArray card = phone.cards()[file];
        QCOMPARE(local[0][7], mobile);
        QCOMPARE(local[0][5], email);
        QCOMPARE(field(card, "TEL;TYPE=CELL"), mobile);
        QCOMPARE(field(card, "EMAIL"), email);
        // If the phone deleted its card, a surviving one comes from the book's side, so the
        // phone's birthday isn't asked for.
        if (there != "delete")
            QCOMPARE(field(card, "BDAY"), QStringLiteral("1990-05-06"));
    }
    // Both clients then find nothing more to do.
    o = sync(book, s.server);
    QCOMPARE(o.addedHere + o.changedHere + o.deletedHere + o.addedThere + o.changedThere + o.deletedThere, 0);
}

void TestPhone::phoneEditsOfOurCard_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<int>("column"); // of the row as Rows gives it
    QTest::addColumn<QString>("read");
    // Rows read back have one column in front that rows passed to Book lack: the category set at
    // row[13] below is read at 14, and the reading given at index 0 is read at 1.
    QTest::newRow("categories") << QByteArray("CATEGORIES:友人") << QByteArray("CATEGORIES:仕事") << 14 << "仕事";
    // The phone changes only the given name, in hiragana. The book must keep the family part and
    // store the new one half-width.
    QTest::newRow("reading") << QByteArray("X-PHONETIC-FIRST-NAME:ﾀﾛｳ") << QByteArray("X-PHONETIC-FIRST-NAME:じろう")
                             << 1 << "ﾔﾏﾀﾞ ｼﾞﾛｳ";
}

void TestPhone::phoneEditsOfOurCard()
{
    // A card the book made, with our own properties beside the standard ones; the phone edits a
    // standard one.
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(int, column);
    QFETCH(QString, read);
    Setup s;
    VdirPhone& phone = *s.phone;
    QStringList row{"ﾔﾏﾀﾞ　ﾀﾛｳ", "山田 太郎"};
    // Pads the row to 15 columns so that index 13 exists to be set.
    while (row.size() < 15)
        row << QString();
    row[13] = "友人";
    Book book(Rows{row});
    QCOMPARE(sync(book, s.server).kind, Syncer::Outcome::Done);
    QVERIFY(phone.sync());
    const QString file = phone.named("山田 太郎");
    QByteArray card = phone.cards()[file];
    // Guards the premise: if the text were missing, the replace below would change nothing and the
    // test would fail later for an unclear reason.
    QVERIFY2(card.contains(from) && card.contains("X-NURABE-"), card.constData());
    phone.write(file, card.replace(from, to));
    QVERIFY(phone.sync());
    const Syncer::Outcome o = sync(book, s.server);
    QCOMPARE(o.changedHere, 1);
    QCOMPARE(o.conflicts, 0);
    QCOMPARE(book.rows().value(0).value(column), read);
    QVERIFY(phone.sync());
    const Syncer::Outcome again = sync(book, s.server);
    // Having taken the phone's edit, the book must not send it back or take it again.
    QCOMPARE(again.changedHere + again.changedThere, 0);
}

void TestPhone::importThenSync()
{
    // The phone's cards taken into a new book from a file, then the first sync: nothing doubled.
    Setup s;
    VdirPhone& phone = *s.phone;
    // Differs from the first card only in these two texts; whatever else the card holds is the
    // same, which makes the pairing harder.
    const QByteArray second = QByteArray(kPhoneCard).replace("phone-1", "phone-2").replace("佐藤", "鈴木");
    phone.write("hanako.vcf", kPhoneCard);
    phone.write("suzuki.vcf", second);
    QVERIFY(phone.sync());
    Book book;
    {
        const auto db = Database::open(book.path, QString(), Database::Shared);
        BookExchange::Importer importer(*db);
        // The two cards are joined into one stream, as in an exported file with several cards.
        for (const Contact& c : VCard::read(kPhoneCard + second).contacts)
            QVERIFY(importer.add(c));
        QVERIFY(importer.commit());
    }
    const Syncer::Outcome o = sync(book, s.server);
    QVERIFY2(o.kind == Syncer::Outcome::Done, qPrintable(o.error));
    // Both imported rows are matched to cards already on the server, so neither side gains any.
    QCOMPARE(o.paired, 2);
    QCOMPARE(o.addedHere + o.addedThere, 0);
    QVERIFY(phone.sync());
    QCOMPARE(phone.cards().size(), 2);
    QCOMPARE(book.rows().size(), 2);
}

void TestPhone::ourEditsKeepThePhonesCard()
{
    // An iPhone's card: a labelled number, a structured address with its country, a five-part
    // name. Edited here, each property keeps what the book has no field for.
    Setup s;
    VdirPhone& phone = *s.phone;
    phone.write("iphone.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\n"
                              "N:Doe;John;Richter,James;Mr.;Sr.\r\nFN:Mr. John Richter James Doe Sr.\r\n"
                              "item1.TEL;type=pref:03-0000-0000\r\nitem1.X-ABLabel:_$!<Home>!$_\r\n"
                              "item2.ADR;type=HOME;type=pref:;;千代田1-1;千代田区;東京都;100-0001;日本\r\n"
                              "item2.X-ABADR:jp\r\nUID:iphone-1\r\nEND:VCARD\r\n");
    QVERIFY(phone.sync());
    Book book;
    QCOMPARE(sync(book, s.server).addedHere, 1);
    // There is no WHERE because the book holds a single row. The address is one text here but
    // separate parts on the card, so the sync must split it again into 東京都, 千代田区 and 千代田1-2 and
    // keep the country.
    exec(book, "UPDATE 個人住所録 SET 自宅TEL = '03-1111-2222', 住所 = '東京都千代田区千代田1-2', "
               "氏名 = 'Mr. Jon Richter James Doe Sr.'");
    const Syncer::Outcome o = sync(book, s.server);
    // Three fields changed, but the count is of cards.
    QCOMPARE(o.changedThere, 1);
    QVERIFY(phone.sync());
    // Radicale writes cards again in its own way (parameters merged, names upper-cased): each
    // property is looked for by its group and name, and its value.
    const QString card = unfolded(phone.cards()["iphone.vcf"]);
    const QStringList lines = card.split('\n');
    const std::pair<const char*, const char*> wanted[] = {{"N", "Doe;Jon;Richter,James;Mr.;Sr."},
                                                          {"FN", "Mr. Jon Richter James Doe Sr."},
                                                          {"item1.TEL", "03-1111-2222"},
                                                          {"item1.X-ABLABEL", "_$!<Home>!$_"},
                                                          {"item2.ADR", ";;千代田1-2;千代田区;東京都;100-0001;日本"},
                                                          {"item2.X-ABADR", "jp"},
                                                          {"PRODID", "-//Apple Inc.//iPhone OS 17.0//EN"}};
    for (const auto& w : wanted) {
        const QLatin1String name(w.first);
        const QString value = QString::fromUtf8(w.second);
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            // Cuts at the first colon, then at the first semicolon, so
            // "item2.ADR;TYPE=HOME:;;千代田1-2" gives "item2.ADR". The value below is everything
            // after the first colon, further colons included.
            const QString head = l.section(':', 0, 0).section(';', 0, 0);
            return head.compare(name, Qt::CaseInsensitive) == 0 && l.section(':', 1) == value;
        });
        QVERIFY2(found, qPrintable(QString(name) + " " + card));
    }
    QVERIFY2(!card.contains("TYPE=HOME,VOICE"), qPrintable(card));
}

void TestPhone::phonesHouseholdSurvivesOurTitle()
{
    // The phone adds a spouse and the company's reading in hiragana to a card the book made; both
    // land in the book. Then only the title changes here: on the phone the spouse line keeps its
    // label and the reading stays as the phone wrote it. A child added here reaches the phone as
    // its own kind of related name.
    Setup s;
    VdirPhone& phone = *s.phone;
    Book book(Rows{{"ｽｽﾞｷ ｲﾁﾛｳ", "鈴木 一郎", "812-0011", "福岡県福岡市博多区博多駅前1-1"}});
    {
        const auto db = Database::open(book.path, book.password, Database::Shared);
        Addressee::Details d;
        d.company = "博多物産株式会社";
        d.title = "部長";
        // Details are saved by row id; 1 is the book's only row. The braces close this connection
        // before the sync opens its own.
        QVERIFY(Addressee::save(*db, {{1, d}}));
    }
    QCOMPARE(sync(book, s.server).kind, Syncer::Outcome::Done);
    QVERIFY(phone.sync());
    const QString file = phone.named("鈴木 一郎");
    QByteArray card = phone.cards()[file];
    QVERIFY(!card.isEmpty());
    // Putting the lines in place of END:VCARD keeps them inside the card. The shared item1 prefix
    // is what ties the label to the name.
    card.replace("END:VCARD", "item1.X-ABRELATEDNAMES:鈴木 恵子\r\nitem1.X-ABLabel:_$!<Spouse>!$_\r\n"
                              "X-PHONETIC-ORG:はかたぶっさん\r\nEND:VCARD");
    phone.write(file, card);
    QVERIFY(phone.sync());
    QCOMPARE(sync(book, s.server).changedHere, 1);
    Addressee::Details kept;
    {
        const auto db = Database::open(book.path, book.password, Database::Shared);
        kept = Addressee::load(*db).value(1);
        // The card says 鈴木 恵子, but the member is stored without the family name, and the label
        // becomes the kind "spouse".
        QCOMPARE(kept.household, (QList<Addressee::Member>{{"恵子", "", "", "spouse"}}));
        QCOMPARE(kept.companyReading, QString("ﾊｶﾀﾌﾞｯｻﾝ"));
        // Starts from the loaded details, so the household and reading are saved as they were and
        // the title is the only difference.
        kept.title = "専務";
        QVERIFY(Addressee::save(*db, {{1, kept}}));
    }
    QCOMPARE(sync(book, s.server).changedThere, 1);
    QVERIFY(phone.sync());
    QString got = unfolded(phone.cards()[file]);
    for (const char* line : {"item1.X-ABRELATEDNAMES:鈴木 恵子", "X-PHONETIC-ORG:はかたぶっさん", "TITLE:専務"})
        QVERIFY2(got.contains(QString::fromUtf8(line), Qt::CaseInsensitive), qPrintable(got));
    QVERIFY2(got.contains("item1.X-ABLabel:_$!<Spouse>!$_", Qt::CaseInsensitive), qPrintable(got));
    {
        const auto db = Database::open(book.path, book.password, Database::Shared);
        // Only the given name is stored; the card is expected to carry 鈴木 健, with the family name
        // put back.
        kept.household << Addressee::Member{"健", "", "", "child"};
        QVERIFY(Addressee::save(*db, {{1, kept}}));
    }
    QCOMPARE(sync(book, s.server).changedThere, 1);
    QVERIFY(phone.sync());
    got = unfolded(phone.cards()[file]);
    QVERIFY2(got.contains("X-ABRELATEDNAMES:鈴木 健", Qt::CaseInsensitive) &&
                 got.contains("X-ABLabel:_$!<Child>!$_", Qt::CaseInsensitive),
             qPrintable(got));
    // Exactly two: the spouse's line must be neither lost nor written a second time beside the
    // child's.
    QVERIFY2(got.count("X-ABRELATEDNAMES", Qt::CaseInsensitive) == 2, qPrintable(got));
}

void TestPhone::nothingChangedLeavesThePhonesReadings()
{
    // Readings in hiragana are stored half-width here; a sync that changed nothing sends nothing
    // back, so the phone's card stays byte for byte as the phone wrote it.
    Setup s;
    VdirPhone& phone = *s.phone;
    phone.write("hanako.vcf", kPhoneCard);
    QVERIFY(phone.sync());
    Book book;
    QCOMPARE(sync(book, s.server).addedHere, 1);
    QCOMPARE(book.rows().value(0).value(1), QStringLiteral("ｻﾄｳ ﾊﾅｺ"));
    // Taken before the phone fetches anything the book may have sent, so the comparison below
    // covers both of the book's syncs.
    const QByteArray before = phone.cards()["hanako.vcf"];
    const Syncer::Outcome o = sync(book, s.server);
    QCOMPARE(o.changedThere + o.changedHere, 0);
    QVERIFY(phone.sync());
    QCOMPARE(phone.cards()["hanako.vcf"], before);
    QCOMPARE(field(before, "X-PHONETIC-FIRST-NAME"), QStringLiteral("はなこ"));
}

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPhone)
#include "tst_phone.moc"
