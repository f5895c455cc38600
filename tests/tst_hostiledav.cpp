// A CardDAV server that means harm: answers without end, members outside the address book,
// ETags that would add headers, listings whose cards never come. Each sync ends with a word and
// sends nothing it should not.
#include "FakeDav.h"
#include "Fixture.h"

#include "cli/Command.h"
#include "cli/ExitCode.h"
#include "store/Database.h"
#include "sync/CardDav.h"
#include "sync/DavClient.h"
#include "sync/Syncer.h"

#include <QBuffer>
#include <QProcess>
#include <QTimer>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QByteArray kCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a\r\nFN:青木 一郎\r\nEND:VCARD\r\n";

QByteArray member(const QByteArray& href, const QByteArray& etag, const QByteArray& card = {})
{
    QByteArray out = "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getetag>" + etag + "</d:getetag>";
    if (!card.isEmpty())
        out += "<c:address-data>" + card + "</c:address-data>";
    return out + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

Syncer::Outcome sync(const Book& book, const FakeDav& server)
{
    const auto db = Database::open(book.path, QString(), Database::Shared);
    DavClient client(QUrl(server.url()), "u", "pw");
    Syncer::Options o;
    o.collection = QUrl(server.url());
    return Syncer::run(*db, client, o);
}

} // namespace

class TestHostileDav : public QObject {
    Q_OBJECT
private slots:
    void answerWithoutEnd_data();
    void answerWithoutEnd();
    void onlyMembersAndCleanEtagsFollowed();
    void cardsThatNeverComeStopTheSync();
    void slowFirstListingWaitedFor();
    void silentServerSaidOnce();
    void firstListingAsksForNoCards();
    void passwordInTheAddressRefused();
    void refusalsSaidForWhatTheyAre_data();
    void refusalsSaidForWhatTheyAre();
};

void TestHostileDav::answerWithoutEnd_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("a gigabyte declared") << QByteArray("HTTP/1.1 207 X\r\nContent-Length: 1073741824\r\n\r\n");
    QTest::newRow("no length, never ending") << QByteArray("HTTP/1.1 207 X\r\nConnection: close\r\n\r\n");
    // Read whole before the cap applied, once: a gigabyte in memory.
    QTest::newRow("in chunks, never ending") << QByteArray("HTTP/1.1 207 X\r\nTransfer-Encoding: chunked\r\n\r\n");
}

void TestHostileDav::answerWithoutEnd()
{
    QFETCH(QByteArray, head);
    FakeDav server;
    const QByteArray start = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">";
    const QByteArray piece(64 * 1024, ' ');
    const bool chunked = head.contains("chunked");
    auto chunk = [](const QByteArray& b) { return QByteArray::number(b.size(), 16) + "\r\n" + b + "\r\n"; };
    server.streamHead = head + (chunked ? chunk(start) : start);
    server.streamPiece = chunked ? chunk(piece) : piece;
    Book book(Rows{{"ｱ", "青木"}});
    const Syncer::Outcome out = sync(book, server);
    QCOMPARE(out.kind, Syncer::Outcome::Failed);
    QVERIFY2(out.error.contains("大きすぎます"), qPrintable(out.error));
    QCOMPARE(book.rows().size(), 1);
    // Given up as it passed the cap, not after taking all the server would send: a first listing
    // is asked for twice at most (with its cards, then without), each given up at the cap.
    QVERIFY2(server.streamed < 2 * 64 * 1024 * 1024, qPrintable(QString::number(server.streamed)));
}

void TestHostileDav::onlyMembersAndCleanEtagsFollowed()
{
    FakeDav server;
    server.answer = [](const FakeDav::Request& r) {
        if (r.body.contains("sync-collection"))
            return FakeDav::multistatus(member("/book/a.vcf", "\"1\"") + member("/other/victim.vcf", "\"2\"") +
                                        member("/book/../other/x.vcf", "\"3\"") +
                                        member("/book/b.vcf", "\"4\"&#13;&#10;X-Evil: yes") +
                                        "<d:sync-token>t1</d:sync-token>");
        if (r.body.contains("addressbook-multiget"))
            return FakeDav::multistatus(member("/book/a.vcf", "\"1\"", kCard) +
                                        member("/other/victim.vcf", "\"2\"", kCard));
        return FakeDav::status(201, {}, "ETag: \"9\"\r\n");
    };
    Book book;
    const Syncer::Outcome out = sync(book, server);
    QCOMPARE(out.kind, Syncer::Outcome::Done);
    QCOMPARE(book.rows().size(), 1);
    QCOMPARE(book.rows()[0][2], QStringLiteral("青木 一郎"));
    for (const FakeDav::Request& r : server.requests) {
        QVERIFY2(r.path.startsWith("/book/") && !r.path.contains(".."), r.path.constData());
        QVERIFY2(!r.headers.contains("X-Evil") && !r.body.contains("b.vcf"), r.headers.constData());
    }
}

void TestHostileDav::cardsThatNeverComeStopTheSync()
{
    // An answer given up is not read from afterwards (Qt would print "device not open").
    QTest::failOnWarning(QRegularExpression("device not open"));
    FakeDav server;
    server.answer = [](const FakeDav::Request& r) {
        if (!r.body.contains("sync-collection"))
            return FakeDav::multistatus({});
        QByteArray listing;
        for (int i = 0; i < 500; ++i)
            listing += member("/book/" + QByteArray::number(i) + ".vcf", "\"1\"");
        return FakeDav::multistatus(listing + "<d:sync-token>t1</d:sync-token>");
    };
    Book book(Rows{{"ｱ", "青木"}});
    const Syncer::Outcome out = sync(book, server);
    QCOMPARE(out.kind, Syncer::Outcome::Failed);
    QVERIFY2(out.error.contains("返しません"), qPrintable(out.error));
    QVERIFY(server.requests.size() <= 3); // the listing, one batch and the one sent ahead of it
    QCOMPARE(book.rows().size(), 1);
}

void TestHostileDav::slowFirstListingWaitedFor()
{
    // A server meeting a large collection for the first time reads every card before it says
    // anything (Radicale took more than 20 s for 10 000): the first listing is waited for, where
    // any other answer that silent is given up.
    FakeDav server;
    server.answer = [](const FakeDav::Request& r) {
        if (r.body.contains("sync-collection"))
            return QByteArray(); // held, answered below
        if (r.body.contains("addressbook-multiget"))
            return FakeDav::multistatus(
                member("/book/1.vcf", "\"1\"", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:青木\r\nUID:1\r\nEND:VCARD\r\n"));
        return FakeDav::multistatus({});
    };
    QTimer::singleShot(DavClient::kStallMs + 3000, &server, [&server] {
        server.release(FakeDav::multistatus(member("/book/1.vcf", "\"1\"") + "<d:sync-token>t1</d:sync-token>"));
    });
    Book book;
    const Syncer::Outcome out = sync(book, server);
    QVERIFY2(out.kind == Syncer::Outcome::Done, qPrintable(out.error));
    QCOMPARE(out.addedHere, 1);
}

void TestHostileDav::silentServerSaidOnce()
{
    // A server that takes the request and never answers: 接続テスト gives up and says how long
    // it waited. One that hangs up without a word after a while is sent the request again by Qt
    // itself: the wait then said was 20 s where it had been 41.
    for (const bool hangsUp : {false, true}) {
        FakeDav server;
        server.answer = [](const FakeDav::Request&) { return QByteArray(); };
        if (hangsUp)
            QTimer::singleShot(5000, Qt::PreciseTimer, &server, [&server] { server.release({}); });
        DavClient client(QUrl(server.url()), "u", "pw");
        QList<CardDav::AddressBook> books;
        QString why;
        QVERIFY(!CardDav::discover(client, &books, &why));
        const QString waited = hangsUp ? QStringLiteral("25") : QStringLiteral("20");
        QCOMPARE(why, QStringLiteral("サーバーが %1 秒のあいだ何も返しません。").arg(waited));
        QCOMPARE(server.requests.size(), hangsUp ? 2 : 1);
    }
}

void TestHostileDav::firstListingAsksForNoCards()
{
    // The first listing is the hrefs and ETags alone (a server meeting 10 000 cards for the first
    // time began its answer with their text only after minutes); the cards come in batches, more
    // to a batch while the server answers quickly.
    FakeDav server;
    server.answer = [&](const FakeDav::Request& r) {
        if (r.body.contains("sync-collection")) {
            QByteArray listing;
            for (int i = 0; i < 600; ++i)
                listing += member("/book/" + QByteArray::number(i) + ".vcf", "\"1\"");
            return FakeDav::multistatus(listing + "<d:sync-token>t1</d:sync-token>");
        }
        if (r.body.contains("addressbook-multiget")) {
            QByteArray cards;
            static const QRegularExpression href("<d:href>/book/(\\d+)\\.vcf</d:href>");
            for (auto m = href.globalMatch(QString::fromUtf8(r.body)); m.hasNext();) {
                const QByteArray n = m.next().captured(1).toUtf8();
                cards += member("/book/" + n + ".vcf", "\"1\"",
                                "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:青木 " + n + "\r\nUID:" + n + "\r\nEND:VCARD\r\n");
            }
            return FakeDav::multistatus(cards);
        }
        return FakeDav::multistatus({});
    };
    Book book;
    const Syncer::Outcome out = sync(book, server);
    QVERIFY2(out.kind == Syncer::Outcome::Done, qPrintable(out.error));
    QCOMPARE(out.addedHere, 600);
    int listings = 0, batches = 0;
    for (const FakeDav::Request& r : server.requests) {
        if (r.body.contains("sync-collection")) {
            ++listings;
            QVERIFY(!r.body.contains("address-data"));
        }
        batches += r.body.contains("addressbook-multiget");
    }
    QCOMPARE(listings, 1);
    QCOMPARE(batches, 2); // 250, then the 350 left in one of 500
}

void TestHostileDav::passwordInTheAddressRefused()
{
    Book book;
    QBuffer in, out, err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    Io io{in, out, err};
    const int code =
        Command::main({"sync", "--book", book.path, "--user", "u", "--url", "https://u:secret@example.jp/dav/"}, io);
    QCOMPARE(code, ExitCode::Usage);
    const QString said = QString::fromUtf8(out.data() + err.data());
    QVERIFY2(said.contains("パスワードを含めないで"), qPrintable(said));
    QVERIFY(!said.contains("secret"));
    sqlite3* db = book.connect();
    QCOMPARE(sqlite3_exec(db, "SELECT 1 FROM sync_collection", nullptr, nullptr, nullptr), SQLITE_ERROR);
    sqlite3_close(db);
}

void TestHostileDav::refusalsSaidForWhatTheyAre_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("said");
    QTest::newRow("a redirect to another host") << FakeDav::status(301, {}, "Location: http://127.0.0.2:1/book/\r\n")
                                                << "別のアドレス（127.0.0.2）へ転送しました";
    QTest::newRow("entities that expand")
        << FakeDav::status(
               207,
               R"(<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaaaaaaaa">)"
               R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">)"
               R"(<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">]>)"
               R"(<d:multistatus xmlns:d="DAV:"><d:response><d:href>&e;</d:href></d:response></d:multistatus>)",
               "Content-Type: application/xml\r\n")
        << "サーバーの応答を読めませんでした";
}

void TestHostileDav::refusalsSaidForWhatTheyAre()
{
    // Each used to be said as a server without address books, or as an error it returned (207).
    QFETCH(QByteArray, answer);
    QFETCH(QString, said);
    FakeDav server;
    server.answer = [answer](const FakeDav::Request&) { return answer; };
    DavClient client(QUrl(server.url()), "u", "pw");
    QList<CardDav::AddressBook> books;
    QString error;
    QVERIFY(!CardDav::discover(client, &books, &error));
    QVERIFY2(error.contains(said), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestHostileDav)
#include "tst_hostiledav.moc"
