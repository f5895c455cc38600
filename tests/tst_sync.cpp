// Sync against a real CardDAV server (DavServer.h), the phone played with plain HTTP requests.
#include "Cases.h"
#include "DavServer.h"
#include "FakeDav.h"
#include "GuiFixture.h"
#include "Skip.h"

#include "report/SyncPage.h"

#include "exchange/Exchange.h"
#include "exchange/VCard.h"

#include "store/Addressee.h"
#include "store/Database.h"
#include "store/Duplicates.h"
#include "sync/CardDav.h"
#include "sync/DavClient.h"
#include "sync/SyncStore.h"
#include "sync/Syncer.h"
#include "transfer/BookExchange.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSslCertificate>
#include <QStyle>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

class TestSync : public QObject {
    Q_OBJECT

    Syncer::Outcome sync(const Book& book, const Server& server, bool allowDeletion = false,
                         const QString& password = "secret")
    {
        Database::Failure why;
        const auto db = Database::open(book.path, book.password, Database::Shared, &why);
        if (!db)
            qFatal("cannot open the book");
        DavClient client(server.url(), "alice", password);
        Syncer::Options o;
        o.collection = server.url();
        o.allowMassDeletion = allowDeletion;
        return Syncer::run(*db, client, o);
    }

private slots:
    void initTestCase()
    {
        Gui::setUpOnce();
        if (!Server::available())
            NU_SKIP(qPrintable(Server::name() + " is not installed; scripts/test installs it."));
    }
    void bothSidesMeet_data();
    void bothSidesMeet();
    void refusedTokenComparesAll();
    void wrongPasswordChangesNothing();
    void lostAnswerMakesNoDuplicate();
    void serverStopsHalfway();
    void massDeletionAsks();
    void nothingChangedIsOneRequest();
    void fromTheWindow();
    void onlyTrustedServers();
    void phoneEditsOfOurCards_data();
    void phoneEditsOfOurCards();
    void importThenSyncPairs_data();
    void importThenSyncPairs();
    void exportedCardsKeepTheirUids();
    void mergedAwayCardDeletedThere();
    void iphoneLabelsBothWays();
    void importedNameKeepsItsSplit();
    void companyAndHouseholdBothWays();
    void silentServerLeavesTheWindowFree();
};

void TestSync::bothSidesMeet_data()
{
    pairingTable();
}

void TestSync::bothSidesMeet()
{
    QFETCH(QString, here);
    QFETCH(QString, there);
    QFETCH(bool, kept);
    QFETCH(QString, mobile);
    QFETCH(QString, email);
    QFETCH(int, conflicts);
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    QCOMPARE(phone.put("phone-1.vcf", kPhoneCard) / 100, 2);
    Book book(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田一－一"}});

    // The first sync: each side gets the other's card; the phone's reading stored as ｼﾒｲ is typed,
    // and kept on the phone as the phone wrote it.
    Syncer::Outcome o = sync(book, server);
    QCOMPARE(o.kind, Syncer::Outcome::Done);
    QCOMPARE(o.addedHere, 1);
    QCOMPARE(o.addedThere, 1);
    // The phone's birthday has no field here: it stays on the server, and the result says so.
    QCOMPARE(o.extras, 1);
    QVERIFY2(Syncer::summary(o).contains("住所録に項目のない値 1 個"), qPrintable(Syncer::summary(o)));
    QCOMPARE(book.rows().size(), 2);
    const QStringList sato = book.rows("WHERE 氏名 = '佐藤 花子'").value(0);
    QCOMPARE(sato.value(1), QStringLiteral("ｻﾄｳ ﾊﾅｺ"));
    const qint64 id = sato.value(0).toLongLong();
    auto cards = phone.cards();
    QCOMPARE(field(cards["phone-1.vcf"], "X-PHONETIC-LAST-NAME"), QStringLiteral("さとう"));
    QCOMPARE(cards.size(), 2);
    const QString yamada = cards.firstKey() == "phone-1.vcf" ? cards.lastKey() : cards.firstKey();
    QCOMPARE(field(cards[yamada], "FN"), QStringLiteral("山田 太郎"));
    QCOMPARE(field(cards[yamada], "X-PHONETIC-LAST-NAME"), QStringLiteral("ﾔﾏﾀﾞ"));

    // Then each side does what the row says, and one sync brings them together.
    sqlite3* db = book.connect();
    if (here == "mobile")
        sqlite3_exec(
            db, QString("UPDATE 個人住所録 SET 携帯TEL = '080-0000-0001' WHERE 個人住所録ID = %1").arg(id).toUtf8(),
            nullptr, nullptr, nullptr);
    else if (here == "delete")
        sqlite3_exec(db, QString("DELETE FROM 個人住所録 WHERE 個人住所録ID = %1").arg(id).toUtf8(), nullptr, nullptr,
                     nullptr);
    sqlite3_close(db);
    if (there == "email")
        QCOMPARE(phone.put("phone-1.vcf", QByteArray(kPhoneCard).replace("hanako@example.jp", "new@example.jp")) / 100,
                 2);
    else if (there == "mobile")
        QCOMPARE(phone.put("phone-1.vcf", QByteArray(kPhoneCard).replace("090-1111-2222", "070-9999-9999")) / 100, 2);
    else if (there == "delete")
        QCOMPARE(phone.send("DELETE", "phone-1.vcf").status / 100, 2);
    o = sync(book, server);
    QVERIFY2(o.kind == Syncer::Outcome::Done, qPrintable(o.error));
    QCOMPARE(o.conflicts, conflicts);

    const Rows local = book.rows("WHERE 氏名 = '佐藤 花子'");
    cards = phone.cards();
    cards.remove(yamada);
    QCOMPARE(local.size(), kept ? 1 : 0);
    QCOMPARE(cards.size(), kept ? 1 : 0);
    QCOMPARE(book.rows().size(), kept ? 2 : 1);
    if (!kept)
        return;
    const QByteArray card = cards.first();
    QCOMPARE(local[0][7], mobile);
    QCOMPARE(local[0][5], email);
    QCOMPARE(field(card, "TEL;TYPE=CELL"), mobile);
    QCOMPARE(field(card, "EMAIL"), email);
    // What the book has no field for is still on the phone's card after our edits.
    if (there != "delete") {
        QCOMPARE(field(card, "BDAY"), QStringLiteral("1990-05-06"));
        QVERIFY(QByteArray(card).replace("\r\n ", "").contains("cnN0dXZ3"));
        QCOMPARE(field(card, "X-SOCIALPROFILE"), QStringLiteral("hanako"));
        QCOMPARE(field(card, "UID"), QStringLiteral("phone-1"));
    }
    // The value the server's replaced is kept, and can be put back for the next sync to send.
    Database::Failure why;
    const auto opened = Database::open(book.path, book.password, Database::Shared, &why);
    SyncStore store(*opened);
    QList<SyncStore::Conflict> list;
    QVERIFY(store.conflicts(&list));
    QCOMPARE(list.size(), conflicts);
    if (conflicts) {
        QCOMPARE(list[0].local, QStringLiteral("080-0000-0001"));
        QCOMPARE(list[0].server, QStringLiteral("070-9999-9999"));
        QVERIFY(store.restore(list[0].number));
        QCOMPARE(sync(book, server).changedThere, 1);
        QCOMPARE(
            field(phone.get(phone.cards().contains("phone-1.vcf") ? "phone-1.vcf" : cards.firstKey()), "TEL;TYPE=CELL"),
            QStringLiteral("080-0000-0001"));
    }
    // And a sync after that changes nothing anywhere.
    o = sync(book, server);
    QCOMPARE(o.addedHere + o.changedHere + o.deletedHere + o.addedThere + o.changedThere + o.deletedThere, 0);
}

void TestSync::phoneEditsOfOurCards_data()
{
    // A card the book made, with a value that needs our own property beside the standard one;
    // the phone edits the standard one.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("read");
    QTest::addColumn<bool>("bothSides");
    QTest::newRow("categories") << 14 << "友人" << QByteArray("CATEGORIES:友人") << QByteArray("CATEGORIES:家族")
                                << "家族" << false;
    QTest::newRow("reading") << 1 << "ﾔﾏﾀﾞ　ﾀﾛｳ" << QByteArray("X-PHONETIC-FIRST-NAME:ﾀﾛｳ")
                             << QByteArray("X-PHONETIC-FIRST-NAME:じろう") << "ﾔﾏﾀﾞ ｼﾞﾛｳ" << false;
    QTest::newRow("categories, edited here too")
        << 14 << "友人" << QByteArray("CATEGORIES:友人") << QByteArray("CATEGORIES:家族") << "家族" << true;
}

void TestSync::phoneEditsOfOurCards()
{
    QFETCH(int, column);
    QFETCH(QString, ours);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, read);
    QFETCH(bool, bothSides);
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    QStringList row{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎"};
    while (row.size() < 15)
        row << QString();
    row[column - 1] = ours;
    Book book(Rows{row});
    QCOMPARE(sync(book, server).kind, Syncer::Outcome::Done);
    const auto cards = phone.cards();
    QCOMPARE(cards.size(), 1);
    const QByteArray card = cards.first();
    QVERIFY2(card.contains(from) && card.contains("X-NURABE-"), card.constData());
    QCOMPARE(phone.put(cards.firstKey(), QByteArray(card).replace(from, to)) / 100, 2);
    if (bothSides) { // the same field edited here too: the phone's value wins, ours is listed
        sqlite3* db = book.connect();
        sqlite3_exec(db,
                     QString("UPDATE 個人住所録 SET %1 = 'ここで' WHERE 個人住所録ID = 1")
                         .arg(column == 14 ? "検索キー１" : "シメイ")
                         .toUtf8(),
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const Syncer::Outcome o = sync(book, server);
    QVERIFY2(o.kind == Syncer::Outcome::Done, qPrintable(o.error));
    QCOMPARE(o.changedHere, 1);
    QCOMPARE(o.conflicts, bothSides ? 1 : 0);
    QCOMPARE(book.rows().value(0).value(column), read);
    // And nothing goes back and forth after that.
    const Syncer::Outcome again = sync(book, server);
    QCOMPARE(again.changedHere + again.changedThere + again.conflicts, 0);
}

void TestSync::importThenSyncPairs_data()
{
    QTest::addColumn<bool>("withUid");
    QTest::newRow("by the cards' UIDs") << true;
    QTest::newRow("by look-alike, the UIDs lost on the way") << false;
}

void TestSync::importThenSyncPairs()
{
    // A new book, the phone's own cards imported, then the first sync: each card is paired with
    // the record it became, and nothing is doubled on either side.
    QFETCH(bool, withUid);
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    const QByteArray second = QByteArray(kPhoneCard).replace("phone-1", "phone-2").replace("佐藤", "鈴木");
    QCOMPARE(phone.put("phone-1.vcf", kPhoneCard) / 100, 2);
    QCOMPARE(phone.put("phone-2.vcf", second) / 100, 2);
    Book book;
    {
        QByteArray file = kPhoneCard + second;
        if (!withUid)
            file.replace("UID:phone-1\r\n", "").replace("UID:phone-2\r\n", "");
        const auto db = Database::open(book.path, QString(), Database::Shared);
        BookExchange::Importer importer(*db);
        for (const Contact& c : VCard::read(file).contacts)
            QVERIFY(importer.add(c));
        QVERIFY(importer.commit());
    }
    const Syncer::Outcome o = sync(book, server);
    QVERIFY2(o.kind == Syncer::Outcome::Done, qPrintable(o.error));
    QCOMPARE(o.paired, 2);
    QCOMPARE(o.addedHere + o.addedThere, 0);
    QCOMPARE(book.rows().size(), 2);
    QCOMPARE(phone.cards().size(), 2);
    const Syncer::Outcome again = sync(book, server);
    QCOMPARE(again.addedHere + again.addedThere + again.changedHere + again.changedThere, 0);
}

void TestSync::exportedCardsKeepTheirUids()
{
    // The book exported to a file, one card of it taken in by the phone and edited there (a new
    // name and address: only its UID says who it is), then the first sync.
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    Book book(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田1-1"},
                   {"ｻﾄｳ ﾊﾅｺ", "佐藤 花子", "530-0001", "大阪府大阪市北区梅田1-1"}});
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    QCOMPARE(BookExchange::write(book.path, book.password, BookExchange::selection({}, {}, BookExchange::ById),
                                 Exchange::Writer(Exchange::VCard3, Kana::AsStored), file)
                 .kind,
             BookExchange::ExportOutcome::Exported);
    QList<QByteArray> exported;
    for (const QByteArray& line : file.data().split('\n'))
        if (line.startsWith("UID:"))
            exported << line.trimmed();
    QCOMPARE(exported.size(), 2);
    const QByteArray card = file.data().left(file.data().indexOf("END:VCARD") + 11);
    QCOMPARE(phone.put("phone-made.vcf",
                       QByteArray(card).replace("山田 太郎", "山田 太朗").replace("千代田1-1", "丸の内2-2")) /
                 100,
             2);
    const Syncer::Outcome o = sync(book, server);
    QVERIFY2(o.kind == Syncer::Outcome::Done, qPrintable(o.error));
    QCOMPARE(o.paired, 1);
    QCOMPARE(o.addedHere, 0);
    QCOMPARE(o.addedThere, 1);
    QCOMPARE(book.rows().size(), 2);
    QList<QByteArray> there;
    for (const QByteArray& c : phone.cards())
        for (const QByteArray& line : c.split('\n'))
            if (line.startsWith("UID:"))
                there << line.trimmed();
    std::sort(there.begin(), there.end());
    std::sort(exported.begin(), exported.end());
    QCOMPARE(there, exported);
}

void TestSync::mergedAwayCardDeletedThere()
{
    // Two records of one person, both synced; merged here, the next sync deletes the merged-away
    // card on the server and sends the survivor's new values.
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    Book book(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "", "東京都千代田区千代田1-1", "", "03-1111-1111"},
                   {"ﾔﾏﾀﾞ ﾀﾛｳ", "山田太郎", "", "東京都千代田区千代田1-1", "taro@example.jp", "03-1111-1111"},
                   {"ｻﾄｳ ﾊﾅｺ", "佐藤 花子"}});
    QCOMPARE(sync(book, server).addedThere, 3);
    {
        const auto db = Database::open(book.path, book.password, Database::Shared);
        QList<QList<Record>> groups;
        QVERIFY(Duplicates::find(*db, &groups));
        QCOMPARE(groups.size(), 1);
        Duplicates::Merge m{groups[0][0], groups[0][1], groups[0][0].contact, false};
        m.values[Contact::Email] = groups[0][1].contact[Contact::Email];
        QString error;
        QVERIFY2(Duplicates::merge(*db, m, &error), qPrintable(error));
    }
    const Syncer::Outcome o = sync(book, server);
    QVERIFY2(o.kind == Syncer::Outcome::Done, qPrintable(o.error));
    QCOMPARE(o.deletedThere, 1);
    QCOMPARE(o.changedThere, 1);
    const auto cards = phone.cards();
    QCOMPARE(cards.size(), 2);
    QStringList mails;
    for (const QByteArray& c : cards)
        mails << field(c, "EMAIL");
    QVERIFY(mails.contains("taro@example.jp"));
}

void TestSync::iphoneLabelsBothWays()
{
    // An iPhone's numbers go by their labels, not their types: the mobile one marked preferred
    // (read as home before), a home one labelled only. An edit of 携帯TEL here goes back into the
    // labelled line, and no second mobile number appears beside it.
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    QCOMPARE(phone.put("iphone.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\n"
                                     "N:山田;太郎;;;\r\nFN:山田 太郎\r\n"
                                     "item1.TEL;type=pref:080-1234-5678\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n"
                                     "item2.TEL:03-1111-1111\r\nitem2.X-ABLabel:_$!<Home>!$_\r\n"
                                     "item3.TEL:03-2222-2222\r\nitem3.X-ABLabel:_$!<WorkFAX>!$_\r\n"
                                     "UID:iphone-labels\r\nEND:VCARD\r\n") /
                 100,
             2);
    Book book;
    Syncer::Outcome o = sync(book, server);
    QVERIFY2(o.kind == Syncer::Outcome::Done, qPrintable(o.error));
    QCOMPARE(o.addedHere, 1);
    const Rows rows = book.rows();
    QCOMPARE(rows.value(0).value(6), QStringLiteral("03-1111-1111"));  // 自宅TEL
    QCOMPARE(rows.value(0).value(7), QStringLiteral("080-1234-5678")); // 携帯TEL
    sqlite3* db = book.connect();
    sqlite3_exec(db, "UPDATE 個人住所録 SET 携帯TEL = '090-9999-0000'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    o = sync(book, server);
    QCOMPARE(o.changedThere, 1);
    const QByteArray card = phone.cards().value("iphone.vcf");
    const QString text = QString::fromUtf8(QByteArray(card).replace("\r\n ", ""));
    QVERIFY2(text.contains(QRegularExpression("(?im)^item1\\.TEL[^:]*:090-9999-0000\r?$")), qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression("(?im)^item2\\.TEL[^:]*:03-1111-1111\r?$")), qPrintable(text));
    QVERIFY2(!text.contains("080-1234-5678") && !text.contains("CELL", Qt::CaseInsensitive), qPrintable(text));
    // The server's way of writing the card back changes nothing more on either side.
    o = sync(book, server);
    QCOMPARE(o.changedHere + o.changedThere, 0);
}

void TestSync::importedNameKeepsItsSplit()
{
    // A card from a file, whose family name is two words; its first sync sends it split as the
    // file had it, not by the last word.
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    Book book;
    {
        const auto db = Database::open(book.path, book.password, Database::Shared);
        BookExchange::Importer importer(*db);
        QVERIFY(importer.add(Exchange::read("BEGIN:VCARD\r\nVERSION:3.0\r\nN:van Beethoven;Ludwig;;;\r\n"
                                            "FN:Ludwig van Beethoven\r\nEND:VCARD\r\n")
                                 .contacts.value(0)));
        QVERIFY(importer.commit());
    }
    QCOMPARE(sync(book, server).addedThere, 1);
    const QByteArray card = phone.cards().first();
    QVERIFY2(field(card, "N").startsWith("van Beethoven;Ludwig;"), card.constData());
}

void TestSync::companyAndHouseholdBothWays()
{
    // A phone's company and title come in as the record's details; a title and a household
    // member added here go back in place, the card's other lines as they were; the phone's own
    // new department comes back; a sync after that changes nothing.
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    QVERIFY(phone.put("tanaka.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:田中;一郎;;;\r\nFN:田中 一郎\r\n"
                                    "ORG:株式会社テスト商事;営業部\r\nTITLE:課長\r\n"
                                    "item1.ADR;type=WORK:;;丸の内1-9-1;千代田区;東京都;100-0005;日本\r\n"
                                    "item1.X-ABADR:jp\r\nUID:tanaka\r\nEND:VCARD\r\n") /
                100 ==
            2);
    Book book;
    QVERIFY(sync(book, server).kind == Syncer::Outcome::Done);
    const auto details = [&] {
        const auto db = Database::open(book.path, book.password, Database::Shared);
        return Addressee::load(*db).value(1);
    };
    QCOMPARE(details(), (Addressee::Details{"株式会社テスト商事", {}, {"営業部"}, "課長", true, {}}));
    {
        const auto db = Database::open(book.path, book.password, Database::Shared);
        QVERIFY(
            Addressee::save(*db, {{1, {"株式会社テスト商事", {}, {"営業部"}, "部長", true, {{"恵子", {}, "様"}}}}}));
    }
    Syncer::Outcome o = sync(book, server);
    QCOMPARE(o.changedThere, 1);
    QByteArray card = QByteArray(phone.cards().value("tanaka.vcf")).replace("\r\n ", "");
    QVERIFY2(card.contains("TITLE:部長\r\n") && card.contains("X-NURABE-HOUSEHOLD:恵子"), card.constData());
    QVERIFY2(card.contains("item1.X-ABADR:jp\r\n") && card.contains("ORG:株式会社テスト商事;営業部\r\n"),
             card.constData());
    QVERIFY2(!card.contains("課長"), card.constData());
    card.replace("ORG:株式会社テスト商事;営業部", "ORG:株式会社テスト商事;営業本部;第一営業部");
    QVERIFY(phone.put("tanaka.vcf", card) / 100 == 2);
    o = sync(book, server);
    QCOMPARE(o.changedHere, 1);
    QCOMPARE(details().departments, (QStringList{"営業本部", "第一営業部"}));
    QCOMPARE(details().household, (QList<Addressee::Member>{{"恵子", {}, "様"}}));
    o = sync(book, server);
    QCOMPARE(o.changedHere + o.changedThere, 0);
}

void TestSync::silentServerLeavesTheWindowFree()
{
    // A server that takes the connection and never answers: the window keeps working, 接続中…
    // shows with its cancel within a second, and the cancel ends the wait at once.
    FakeDav silent;
    silent.answer = [](const FakeDav::Request&) { return QByteArray(); };
    Gui gui;
    SyncPage page(gui.book.path, QString(), gui.settings);
    page.show();
    typeText(child<QLineEdit>(&page, "Url"), silent.url());
    typeText(child<QLineEdit>(&page, "User"), "alice");
    auto* password = child<QLineEdit>(&page, "Password");
    typeText(password, "secret");
    // The password shows as the book's password boxes show theirs.
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int('*'));
    bool seen = false;
    QElapsedTimer waited;
    QTimer::singleShot(800, &page, [&] {
        auto* connecting = page.findChild<QProgressDialog*>("Connecting");
        seen = connecting && connecting->isVisible() && connecting->labelText() == QStringLiteral("接続中…");
        if (connecting)
            QTest::mouseClick(connecting->findChild<QPushButton*>(), Qt::LeftButton);
    });
    waited.start();
    QTest::mouseClick(child<QPushButton>(&page, "Test"), Qt::LeftButton);
    QVERIFY(seen);
    QVERIFY2(waited.elapsed() < 10000, "the cancel did not end the wait");
    QVERIFY2(shownText(child<QLabel>(&page, "Status")).contains("キャンセルしました"),
             qPrintable(shownText(child<QLabel>(&page, "Status"))));
    QVERIFY(!page.findChild<QProgressDialog*>("Connecting"));

    // A web server that is no CardDAV server is called so, not by its status code alone.
    FakeDav web;
    web.answer = [](const FakeDav::Request&) { return FakeDav::status(501); };
    child<QLineEdit>(&page, "Url")->clear();
    typeText(child<QLineEdit>(&page, "Url"), web.url());
    QTest::mouseClick(child<QPushButton>(&page, "Test"), Qt::LeftButton);
    QVERIFY2(shownText(child<QLabel>(&page, "Status")).contains("CardDAV のサーバーではないようです"),
             qPrintable(shownText(child<QLabel>(&page, "Status"))));
}

void TestSync::refusedTokenComparesAll()
{
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    phone.put("phone-1.vcf", kPhoneCard);
    Book book(Rows{{"ﾔﾏﾀﾞ", "山田"}});
    QCOMPARE(sync(book, server).kind, Syncer::Outcome::Done);
    // A token the server does not know, a card changed and one added there meanwhile.
    sqlite3* db = book.connect();
    sqlite3_exec(db, "UPDATE sync_collection SET token = 'http://radicale.org/ns/sync/forgotten'", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    phone.put("phone-1.vcf", QByteArray(kPhoneCard).replace("hanako@example.jp", "new@example.jp"));
    phone.put("phone-2.vcf", QByteArray(kPhoneCard).replace("phone-1", "phone-2").replace("佐藤", "鈴木"));
    const Syncer::Outcome o = sync(book, server);
    QCOMPARE(o.kind, Syncer::Outcome::Done);
    QCOMPARE(o.addedHere, 1);
    QCOMPARE(o.changedHere, 1);
    QCOMPARE(o.addedThere + o.deletedThere + o.deletedHere, 0);
    QCOMPARE(book.rows().size(), 3);
    QCOMPARE(phone.cards().size(), 3);
}

void TestSync::wrongPasswordChangesNothing()
{
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    phone.put("phone-1.vcf", kPhoneCard);
    Book book(Rows{{"ﾔﾏﾀﾞ", "山田"}});
    const Syncer::Outcome o = sync(book, server, false, "wrong");
    QCOMPARE(o.kind, Syncer::Outcome::Failed);
    QVERIFY2(o.error.contains("パスワードが違います"), qPrintable(o.error));
    QVERIFY(!o.error.contains("wrong"));
    QCOMPARE(book.rows().size(), 1);
    QCOMPARE(phone.cards().size(), 1);
}

void TestSync::lostAnswerMakesNoDuplicate()
{
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    Book book(Rows{{"ﾔﾏﾀﾞ", "山田"}});
    QCOMPARE(sync(book, server).addedThere, 1);
    // As if the answer to the create had been lost: the card is there, the book does not know.
    sqlite3* db = book.connect();
    sqlite3_exec(db, "UPDATE sync_cards SET etag = NULL, card = NULL, hash = NULL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "UPDATE 個人住所録 SET 携帯TEL = '090-0000-0000'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const Syncer::Outcome o = sync(book, server);
    QVERIFY2(o.kind == Syncer::Outcome::Done, qPrintable(o.error));
    const auto cards = phone.cards();
    QCOMPARE(cards.size(), 1);
    QCOMPARE(field(cards.first(), "TEL;TYPE=CELL"), QStringLiteral("090-0000-0000"));
    QCOMPARE(book.rows().size(), 1);
}

void TestSync::serverStopsHalfway()
{
    // The real tool, killed off from its server while it sends 150 new cards.
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    Book book;
    for (int i = 0; i < 150; ++i)
        book.insert({QString("ﾃｽﾄ %1").arg(i), QString("試験 %1").arg(i)});
    QTemporaryDir conf;
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", conf.path());
    first.setProcessEnvironment(env);
    const QStringList args = {"sync",   "--book", book.path,       "--url", server.url().toString(),
                              "--user", "alice",  "--password-fd", "0"};
    first.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe", args);
    first.write("secret\n");
    first.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(server.cardFiles() >= 20, 60000);
    server.stop();
    QVERIFY(first.waitForFinished(90000));
    QCOMPARE(first.exitCode(), 1);
    QVERIFY(QString::fromUtf8(first.readAllStandardError()).contains("サーバー"));
    const int before = server.cardFiles();
    QVERIFY(before < 150);
    server.start();
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe", args);
    second.write("secret\n");
    second.closeWriteChannel();
    QVERIFY(second.waitForFinished(120000));
    QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
    QCOMPARE(server.cardFiles(), 150);
    QCOMPARE(book.rows().size(), 150);
}

void TestSync::massDeletionAsks()
{
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    Book book(Rows{{"ｱ", "一"}, {"ｲ", "二"}, {"ｳ", "三"}});
    QCOMPARE(sync(book, server).addedThere, 3);
    sqlite3* db = book.connect();
    sqlite3_exec(db, "DELETE FROM 個人住所録 WHERE 個人住所録ID > 1", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Syncer::Outcome o = sync(book, server);
    QCOMPARE(o.kind, Syncer::Outcome::AskDeletion);
    QCOMPARE(o.deleteThere, 2);
    QCOMPARE(o.sizeThere, 3);
    QCOMPARE(phone.cards().size(), 3);
    o = sync(book, server, true);
    QCOMPARE(o.kind, Syncer::Outcome::Done);
    QCOMPARE(o.deletedThere, 2);
    QCOMPARE(phone.cards().size(), 1);
}

void TestSync::nothingChangedIsOneRequest()
{
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    phone.put("phone-1.vcf", kPhoneCard);
    // With a record left blank by 追加: never sent, and no reason for a second look.
    Book book(Rows{{"ﾔﾏﾀﾞ", "山田"}, {}});
    const Syncer::Outcome first = sync(book, server);
    QCOMPARE(first.kind, Syncer::Outcome::Done);
    QCOMPARE(first.addedThere, 1);
    QCOMPARE(first.blank, 1);
    QCOMPARE(phone.cards().size(), 2);
    Database::Failure why;
    const auto db = Database::open(book.path, book.password, Database::Shared, &why);
    DavClient client(server.url(), "alice", "secret");
    Syncer::Options o;
    o.collection = server.url();
    QCOMPARE(Syncer::run(*db, client, o).kind, Syncer::Outcome::Done);
    QCOMPARE(client.roundTrips(), 1);
}

void TestSync::fromTheWindow()
{
    Server server;
    Phone phone(server.url());
    phone.makeBook();
    phone.put("phone-1.vcf", kPhoneCard);
    Gui gui(Rows{{"ﾔﾏﾀﾞ", "山田", "", "", "", "", "090-0000-0001"}});
    {
        SyncPage page(gui.book.path, QString(), gui.settings);
        page.show();
        // The address of the server itself: the address book is found and offered.
        typeText(child<QLineEdit>(&page, "Url"), server.url("/").toString());
        typeText(child<QLineEdit>(&page, "User"), "alice");
        typeText(child<QLineEdit>(&page, "Password"), "secret");
        QTest::mouseClick(child<QPushButton>(&page, "Test"), Qt::LeftButton);
        auto* books = child<QComboBox>(&page, "Books");
        QCOMPARE(books->count(), 1);
        QCOMPARE(books->currentData().toUrl(), server.url());
        QVERIFY(shownText(child<QLabel>(&page, "Keyring")).contains("保存していません")); // no keyring runs here
        // Before anything has run the bar shows no 「0%」, afterwards what was done.
        QVERIFY(!child<QProgressBar>(&page, "Progress")->isTextVisible());
        QTest::mouseClick(child<QPushButton>(&page, "Sync"), Qt::LeftButton);
        QCOMPARE(child<QProgressBar>(&page, "Progress")->text(), QStringLiteral("100%"));
        QVERIFY2(shownText(child<QLabel>(&page, "Status")).contains("この住所録：追加 1 件"),
                 qPrintable(shownText(child<QLabel>(&page, "Status"))));
        QCOMPARE(gui.book.rows().size(), 2);

        // The same number changed on both sides: the server's wins, ours is listed and put back.
        sqlite3* db = gui.book.connect();
        sqlite3_exec(db, "UPDATE 個人住所録 SET 携帯TEL = '090-0000-0002' WHERE 氏名 = '山田'", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
        const QString yamada =
            phone.cards().lastKey() == "phone-1.vcf" ? phone.cards().firstKey() : phone.cards().lastKey();
        phone.put(yamada, phone.get(yamada).replace("090-0000-0001", "090-0000-0003"));
        QTest::mouseClick(child<QPushButton>(&page, "Sync"), Qt::LeftButton);
        auto* conflicts = child<QTreeWidget>(&page, "Conflicts");
        QCOMPARE(conflicts->topLevelItemCount(), 1);
        QCOMPARE(conflicts->topLevelItem(0)->text(2), QStringLiteral("090-0000-0002"));
        QCOMPARE(gui.book.rows("WHERE 氏名 = '山田'").value(0).value(7), QStringLiteral("090-0000-0003"));
        conflicts->setCurrentItem(conflicts->topLevelItem(0));
        QTest::mouseClick(child<QPushButton>(&page, "Restore"), Qt::LeftButton);
        QCOMPARE(conflicts->topLevelItemCount(), 0);
        QCOMPARE(gui.book.rows("WHERE 氏名 = '山田'").value(0).value(7), QStringLiteral("090-0000-0002"));

        // Deleting everything here asks first; "no" changes nothing.
        db = gui.book.connect();
        sqlite3_exec(db, "DELETE FROM 個人住所録", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        gui.answers << Message::AnsNo;
        QTest::mouseClick(child<QPushButton>(&page, "Sync"), Qt::LeftButton);
        QVERIFY(MsgBox::shown().last().text.contains("削除されます"));
        QCOMPARE(phone.cards().size(), 2);
    }
    // The next time, the server, user and address book are there; the password, with no
    // keyring, is not.
    SyncPage again(gui.book.path, QString(), gui.settings);
    QCOMPARE(child<QLineEdit>(&again, "User")->text(), QStringLiteral("alice"));
    QCOMPARE(child<QComboBox>(&again, "Books")->currentData().toUrl(), server.url());
    QVERIFY(child<QLineEdit>(&again, "Password")->text().isEmpty());
    QFile ini(gui.settings.fileOf("NURABERP"));
    QCOMPARE(ini.permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions()); // the server and user are the owner's only
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(!ini.readAll().contains("secret"));
}

void TestSync::onlyTrustedServers()
{
    // The password never crosses a network in the clear.
    QVERIFY(!DavClient(QUrl("http://example.jp/"), "alice", "secret").refusal().isEmpty());
    QVERIFY(DavClient(QUrl("http://localhost:5232/"), "alice", "secret").refusal().isEmpty());
    QVERIFY(DavClient(QUrl("https://example.jp/"), "alice", "secret").refusal().isEmpty());

    // A certificate nobody signed: refused, unless it is the one the user pinned. Found through the
    // well-known address, which the server redirects.
    Server server(true);
    QList<CardDav::AddressBook> books;
    QString error;
    const QUrl wellKnown = server.url("/.well-known/carddav");
    {
        DavClient client(wellKnown, "alice", "secret");
        QVERIFY(!CardDav::discover(client, &books, &error));
        QVERIFY2(error.contains("証明書"), qPrintable(error));
    }
    {
        DavClient client(wellKnown, "alice", "secret");
        client.pinCertificate(QByteArray(64, 'a'));
        QVERIFY(!CardDav::discover(client, &books, &error));
    }
    Phone phone(server.url());
    phone.nam.setStrictTransportSecurityEnabled(false);
    QObject::connect(&phone.nam, &QNetworkAccessManager::sslErrors,
                     [](QNetworkReply* r, const QList<QSslError>& e) { r->ignoreSslErrors(e); });
    phone.makeBook();
    DavClient client(wellKnown, "alice", "secret");
    client.pinCertificate(server.fingerprint());
    QVERIFY2(CardDav::discover(client, &books, &error), qPrintable(error));
    QCOMPARE(books.size(), 1);
    QCOMPARE(books[0].url, server.url());
}

// xandikos has no users of its own (it leaves passwords to a proxy in front of it) and serves no
// TLS: the cases of the password and of the certificate are Radicale's run alone.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestSync suite;
    QTEST_SET_MAIN_SOURCE_PATH
    QStringList args = app.arguments();
    if (Server::xandikos() && args.size() == 1)
        args << casesExcept(suite, {"wrongPasswordChangesNothing", "onlyTrustedServers"});
    return QTest::qExec(&suite, args);
}
#include "tst_sync.moc"
