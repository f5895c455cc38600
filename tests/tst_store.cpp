/*
 * Drives the address book's store layer against real SQLite files and checks both what it reports
 * and what ends up on disk. Most tests fill a fresh Book with rows, point a RecordSource at it by
 * connect text, database name and statement, refresh it, then move, type into bound controls or
 * store, and finally ask the Book for its rows. Raw sqlite3 connections play the part of somebody
 * else changing the file. Three tests start a helper program to hold, write or rekey the file from
 * a second process, two of them killing it midway.
 */
#include "Fixture.h"

#include "store/Addressee.h"
#include "store/BookCopy.h"
#include "store/Collation.h"
#include "store/Connect.h"
#include "store/Database.h"
#include "store/RecordSource.h"
#include "store/Statements.h"
#include "store/ValueBinding.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

namespace {

using FakeControl = ValueBinding;

// A record source as a window sets one up: connect text, database name, statement, refreshed.
std::unique_ptr<RecordSource> sourceOn(const Book& book, const QString& statement = Statements::allRecordsEntry(),
                                       const QString& password = QString())
{
    // The refresh is left to the caller, so that controls can be bound, or the statement replaced
    // by one with parameters, before anything is read.
    auto src = std::make_unique<RecordSource>();
    src->setConnect(Connect::source(password));
    src->setDatabaseName(book.path);
    src->setRecordSource(statement);
    return src;
}

// The helper's path comes from the environment. When the variable is not set the path is empty, no
// process starts, and the tests that need it fail at their first wait.
QString holderPath()
{
    return qEnvironmentVariable("NURABE_TEST_HOLDER");
}

} // namespace

// Qt Test runs the private slots in the order declared here, and calls a slot ending in _data
// first to supply the rows for the slot of the same name. No test needs what another left behind,
// so they can also be run singly.
class TestStore : public QObject {
    Q_OBJECT
private slots:
    void statementTexts();
    void dictionaryOrder();
    void statementsRunOnRealFile_data();
    void statementsRunOnRealFile();
    void ordersOfTheWholeBook_data();
    void ordersOfTheWholeBook();
    void searchBindsValues_data();
    void searchBindsValues();
    void connectTexts_data();
    void connectTexts();
    void opens_data();
    void opens();
    void moves();
    void emptyResult();
    void addNew();
    void deleteLastAndOnly();
    void pendingEdits();
    void storesOnlyChangedFields();
    void roundTrip_data();
    void roundTrip();
    void snapshotLists();
    void readOnlySource();
    void readsKeysAsNeeded();
    void sameResultsAsOneLongRead_data();
    void sameResultsAsOneLongRead();
    void noReadHeldBetweenCalls();
    void longSortKeepsEventsFlowing();
    void sharedConnection();
    void changePassword_data();
    void changePassword();
    void changeRefused();
    void changeFollowsALink();
    void newBookIsPrivate();
    void killedChangeLeavesOnePassword();
    void holdsAcrossProcesses();
    void killedWriterLeavesFileIntact();
    void addresseeKeptBeside();
    void householdOfAnEarlierBookKept();
};

// Readings sorted by their keys come in the order Qt's Japanese collator gives them, NULL
// first and ties in the order entered, keys longer than the function's own room included.
void TestStore::dictionaryOrder()
{
    // The same sounds recur in half-width, hiragana and katakana to produce ties. The two readings
    // of 401 characters differ only in the last one, and the later in the dictionary is entered
    // first: a key cut short would tie them and leave them in the wrong order.
    const QStringList readings = {"ｱｲ",
                                  "あい",
                                  "アイ",
                                  "か",
                                  "が",
                                  "カ",
                                  "ｶﾞ",
                                  "は",
                                  "ば",
                                  "ぱ",
                                  "ﾊﾟ",
                                  "ー",
                                  "あー",
                                  "ああ",
                                  "A",
                                  "a",
                                  "Ａ",
                                  "1",
                                  "10",
                                  "9",
                                  "１",
                                  "",
                                  "山田",
                                  "😀",
                                  "ｳﾞ",
                                  "ヴ",
                                  "う",
                                  QString(400, QChar(0x30A2)) + "イ",
                                  QString(400, QChar(0x30A2)) + "ア",
                                  "ｽｽﾞｷ ﾊﾅｺ",
                                  "すずき　はなこ",
                                  "ｽｽﾞｷﾊﾅｺ"};
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    // SQL functions belong to one connection, so gojuon_key has to be installed on this one before
    // the SELECT below is prepared.
    Collation::install(db);
    // The NULL row goes in first and takes identifier 1, so the reading at index i gets identifier
    // i + 2. The expected order further down counts on that offset.
    sqlite3_exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, r TEXT); INSERT INTO t (r) VALUES (NULL)", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t (r) VALUES (?)", -1, &st, nullptr);
    for (const QString& r : readings) {
        // The length is in bytes, two for each UTF-16 unit, so the emoji, a surrogate pair, counts
        // four. SQLITE_TRANSIENT has SQLite take its own copy of the text.
        sqlite3_bind_text16(st, 1, r.utf16(), int(r.size() * 2), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The identifier as second sort term puts equal keys in the order entered, which is what the
    // stable sort below does on the Qt side.
    sqlite3_prepare_v2(db, "SELECT id FROM t ORDER BY gojuon_key(r), id", -1, &st, nullptr);
    QList<int> got;
    while (sqlite3_step(st) == SQLITE_ROW)
        got << sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);

    // Ignoring case makes "A" and "a" equal, so only their order of entry decides between them.
    QCollator qt(QLocale(QLocale::Japanese, QLocale::Japan));
    qt.setCaseSensitivity(Qt::CaseInsensitive);
    // Identifier 1 is the NULL row, expected ahead of even the empty reading. It has no entry in
    // readings and so is kept out of the sort.
    QList<int> expected = {1};
    QList<int> ids;
    for (int i = 0; i < readings.size(); ++i)
        ids << i + 2;
    // A plain sort could swap equal readings. Identifiers are turned back into indexes by taking
    // off 2: identifier 2 is readings[0].
    std::stable_sort(ids.begin(), ids.end(),
                     [&](int a, int b) { return qt.compare(readings[a - 2], readings[b - 2]) < 0; });
    expected << ids;
    QCOMPARE(got, expected);
}

// The texts are compared character for character, so the two blanks before 42 and the trailing
// blank of the second text are part of what is checked.
void TestStore::statementTexts()
{
    QCOMPARE(Statements::oneRecordEntry(42), QStringLiteral("SELECT * FROM 個人住所録 WHERE 個人住所録ID =  42"));
    QCOMPARE(Statements::allRecordsEntry(), QStringLiteral("SELECT * FROM 個人住所録 WHERE 個人住所録ID >= 0 "));
    QCOMPARE(Statements::showAll(), QStringLiteral("SELECT * FROM 個人住所録 WHERE 個人住所録ID > 0"));
    // An empty search value adds neither a condition nor a parameter: with no reading given, two
    // question marks and two values remain, in the same order.
    const Statement s = Statements::search(QString(), QStringLiteral("友人"), QStringLiteral("東京"));
    QCOMPARE(s.text, QStringLiteral("SELECT * FROM 個人住所録 WHERE 検索キー１ = ? AND 検索キー２ = ?"));
    QCOMPARE(s.params, QStringList({QStringLiteral("友人"), QStringLiteral("東京")}));
    const Statement all3 = Statements::search(QStringLiteral("ｱ"), QStringLiteral("b"), QStringLiteral("c"));
    QCOMPARE(all3.text,
             QStringLiteral("SELECT * FROM 個人住所録 WHERE シメイ = ? AND 検索キー１ = ? AND 検索キー２ = ?"));
    QCOMPARE(Statements::searchShown(all3).text, all3.text + QStringLiteral(" Order By 個人住所録ID"));
    // With nothing to search for the result is an empty statement, not one that selects the whole
    // table.
    QVERIFY(Statements::search({}, {}, {}).isEmpty());
    QCOMPARE(Statements::sort({}, QStringLiteral("住所")).text,
             QStringLiteral("Select * From 個人住所録 Order By [住所]"));
    QCOMPARE(Statements::sort(s, QStringLiteral("E-Mail")).text, s.text + QStringLiteral(" Order By [E-Mail]"));
    // A closing bracket in the field name would end the [ ] quoting and let the rest run as SQL.
    // Field names cannot be bound as values, so such a name has to give an empty statement.
    QVERIFY(Statements::sort(s, QStringLiteral("x]; DROP TABLE 個人住所録; --")).isEmpty());
}

void TestStore::statementsRunOnRealFile_data()
{
    // The expected lists belong to the three records made in statementsRunOnRealFile(); a change
    // to those records has to be carried over here.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // first column of each row, in order
    QTest::newRow("all records") << Statements::allRecordsEntry() << QStringList{"1", "2", "3"};
    QTest::newRow("one record") << Statements::oneRecordEntry(2) << QStringList{"2"};
    // Distinct lists ascending, the empty value first.
    QTest::newRow("key 1 list") << Statements::key1List() << QStringList{"", "仕事", "友人"};
    QTest::newRow("key 2 list") << Statements::key2List() << QStringList{"", "東京"};
    QTest::newRow("reading list") << Statements::readingList() << QStringList{"ｱｵｷ", "ｽｽﾞｷ", "ﾔﾏﾀﾞ"};
    QTest::newRow("whole table") << Statements::wholeTable() << QStringList{"1", "2", "3"};
    QTest::newRow("show all") << Statements::showAll() << QStringList{"1", "2", "3"};
    // The readings of records 1 to 3 are ﾔﾏﾀﾞ, ｽｽﾞｷ and ｱｵｷ, so ascending order turns the
    // identifiers round.
    QTest::newRow("sort") << Statements::sort({}, QStringLiteral("シメイ")).text << QStringList{"3", "2", "1"};
    // Record 2 has an empty address and comes first, then a@x of record 3, then y@x of record 1.
    // The hyphen in the name makes the brackets necessary.
    QTest::newRow("sort E-Mail") << Statements::sort({}, QStringLiteral("E-Mail")).text << QStringList{"2", "3", "1"};
}

void TestStore::statementsRunOnRealFile()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // A row's values begin after the identifier, which the file assigns as 1, 2, 3 in order of
    // entry. The first row stops after five values; its search keys count as empty and supply the
    // "" in both key lists.
    Book book(Rows{{"ﾔﾏﾀﾞ", "山田", "", "", "y@x"},
                   {"ｽｽﾞｷ", "鈴木", "", "", "", "", "", "", "", "", "", "", "", "友人", "東京"},
                   {"ｱｵｷ", "青木", "", "", "a@x", "", "", "", "", "", "", "", "", "仕事", ""}});
    RecordSource src;
    src.setConnect(Connect::source(QString()));
    src.setDatabaseName(book.path);
    src.setRecordSource(text);
    QVERIFY2(src.refresh(), qPrintable(src.lastError()));
    QStringList first;
    QStringList row;
    // There is no fetchAll() here, so rowCount() covers only what refresh() has read. Three rows
    // fit into that first read; the 500 of readsKeysAsNeeded() do not.
    for (int r = 0; r < src.rowCount(); ++r) {
        QVERIFY(src.rowValues(r, &row));
        first << row[0];
    }
    QCOMPARE(first, expected);
}

void TestStore::ordersOfTheWholeBook_data()
{
    QTest::addColumn<Statement>("statement");
    QTest::addColumn<QStringList>("ids");
    // Readings in 50音 order whatever their kana, alike ones as entered; postal codes by their
    // digits however they were typed (full-width too); a search key bound, never written into the text.
    QTest::newRow("by reading") << Statements::byReading({}, {}) << QStringList{"3", "5", "2", "4", "1"};
    // The key leaves records 2, 4 and 5. ｲﾄｳ comes first, then すずき and スズキ, which are alike and so
    // stay in the order entered.
    QTest::newRow("by reading, key 1") << Statements::byReading("友人", {}) << QStringList{"5", "2", "4"};
    QTest::newRow("by reading, both keys") << Statements::byReading("友人", "東京") << QStringList{"2"};
    // Reduced to digits, the codes of records 1 to 5 end in 2, 5, 4, 3 and 1, which gives 5, 1, 4,
    // 3, 2. Comparing the texts as typed would let the hyphen, the 〒 and the full-width digits
    // decide.
    QTest::newRow("by postal code") << Statements::byPostal({}, {}) << QStringList{"5", "1", "4", "3", "2"};
    QTest::newRow("by postal code, key 1") << Statements::byPostal("友人", {}) << QStringList{"5", "4", "2"};
    // The list's own sort by its 郵便番号 heading: by the digits too.
    QTest::newRow("the list by 郵便番号") << Statements::sort({}, "郵便番号") << QStringList{"5", "1", "4", "3", "2"};
    // Only record 1 carries this key. Were the key written into the text, its apostrophe would end
    // the SQL string and the statement would not prepare.
    QTest::newRow("a key with a quote") << Statements::byReading("O'Brien", {}) << QStringList{"1"};
}

void TestStore::ordersOfTheWholeBook()
{
    QFETCH(Statement, statement);
    QFETCH(QStringList, ids);
    // Nine empty values fill the gap between the first four fields and the two search keys, which
    // are the 14th and 15th value of a row.
    const QStringList blank(9);
    Book book(Rows{QStringList{"ﾔﾏﾀﾞ", "山田", "100-0002", ""} + blank + QStringList{"O'Brien", ""},
                   QStringList{"すずき", "鈴木", "〒1000005", ""} + blank + QStringList{"友人", "東京"},
                   QStringList{"ｱｵｷ", "青木", "1000004", ""} + blank + QStringList{"仕事", ""},
                   QStringList{"スズキ", "鈴木", "１００－０００３", ""} + blank + QStringList{"友人", ""},
                   QStringList{"ｲﾄｳ", "伊藤", "1000001", ""} + blank + QStringList{"友人", ""}});
    RecordSource src;
    src.setConnect(Connect::source(QString()));
    src.setDatabaseName(book.path);
    src.setRecordSource(statement);
    QVERIFY2(src.refresh(), qPrintable(src.lastError()));
    // Reads the result to its end, so that rowCount() is the whole count and the comparison cannot
    // pass or fail on a part.
    src.fetchAll();
    QStringList got, row;
    for (int r = 0; r < src.rowCount(); ++r) {
        QVERIFY(src.rowValues(r, &row));
        got << row[0];
    }
    QCOMPARE(got, ids);
}

void TestStore::searchBindsValues_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("key1");
    QTest::addColumn<QString>("key2");
    QTest::addColumn<QString>("sortField");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("reading") << "ｵﾊﾗ'ｽ"
                             << ""
                             << ""
                             << "" << QStringList{"1", "3"};
    QTest::newRow("key1+key2") << ""
                               << "O'Brien"
                               << "b"
                               << "" << QStringList{"2", "3"};
    QTest::newRow("all three") << "ｵﾊﾗ'ｽ"
                               << "O'Brien"
                               << "b"
                               << "" << QStringList{"3"};
    // Key 1 matches records 2, 3 and 4, whose addresses are "b", "a" and "d", so the sort gives 3,
    // 2, 4.
    QTest::newRow("sorted search") << ""
                                   << "O'Brien"
                                   << ""
                                   << "住所" << QStringList{"3", "2", "4"};
    // Pasted into the text this would make the condition true for all records. Bound, it is
    // compared as a whole with the readings and matches none.
    QTest::newRow("no match") << "' OR 1=1 --"
                              << ""
                              << ""
                              << "" << QStringList{};
}

void TestStore::searchBindsValues()
{
    QFETCH(QString, reading);
    QFETCH(QString, key1);
    QFETCH(QString, key2);
    QFETCH(QString, sortField);
    QFETCH(QStringList, ids);
    // Builds a full row of 15 values from the four that matter: reading first, address fourth, the
    // two keys last.
    auto rec = [](const char* r, const char* addr, const char* k1, const char* k2) {
        return QStringList{r, "", "", addr, "", "", "", "", "", "", "", "", "", k1, k2};
    };
    Book book(Rows{rec("ｵﾊﾗ'ｽ", "c", "", ""), rec("ｱ", "b", "O'Brien", "b"), rec("ｵﾊﾗ'ｽ", "a", "O'Brien", "b"),
                   rec("ｲ", "d", "O'Brien", "")});
    const Statement where = Statements::search(reading, key1, key2);
    RecordSource src;
    src.setConnect(Connect::source(QString()));
    src.setDatabaseName(book.path);
    // Without a sort field the search is ordered by identifier; with one, the sort is added to the
    // same conditions and must keep their parameters.
    src.setRecordSource(sortField.isEmpty() ? Statements::searchShown(where) : Statements::sort(where, sortField));
    QVERIFY2(src.refresh(), qPrintable(src.lastError()));
    QStringList got;
    for (int r = 0; r < src.rowCount(); ++r) {
        QStringList row;
        QVERIFY(src.rowValues(r, &row));
        got << row[0];
    }
    QCOMPARE(got, ids);
    // All four records are still there after each search, whatever the search values contained.
    QCOMPARE(book.rows().size(), 4);
}

void TestStore::connectTexts_data()
{
    // The password is the whole rest of the text after the marker, so blanks and semicolons in it
    // belong to it. The marker counts in upper, lower or mixed case.
    QTest::addColumn<QString>("connect");
    QTest::addColumn<QString>("password");
    QTest::newRow("direct empty") << ";pwd="
                                  << "";
    QTest::newRow("source") << ";PWD=abc"
                            << "abc";
    QTest::newRow("semicolons and blanks") << ";PWD= a;b c "
                                           << " a;b c ";
    QTest::newRow("mixed case") << ";Pwd=パスワード１"
                                << "パスワード１";
    // Only the first marker counts; a second one further on is part of the password.
    QTest::newRow("marker inside password") << ";pwd=xPWD=y"
                                            << "xPWD=y";
}

void TestStore::connectTexts()
{
    QFETCH(QString, connect);
    QFETCH(QString, password);
    QString got;
    QVERIFY(Connect::password(connect, &got));
    QCOMPARE(got, password);
}

void TestStore::opens_data()
{
    QTest::addColumn<QString>("filePassword");
    QTest::addColumn<QString>("tried");
    QTest::addColumn<QString>("damage"); // "", "truncate", "foreign", "garbage", "missing"
    QTest::addColumn<bool>("opens");
    QTest::newRow("plain, no password") << ""
                                        << ""
                                        << "" << true;
    // A password given for a file that has none is an error and must not be ignored.
    QTest::newRow("plain, with password") << ""
                                          << "x"
                                          << "" << false;
    QTest::newRow("keyed, right") << "秘密 ;pw"
                                  << "秘密 ;pw"
                                  << "" << true;
    // The password tried is the beginning of the right one, up to its blank, and must not be
    // enough.
    QTest::newRow("keyed, wrong") << "秘密 ;pw"
                                  << "秘密"
                                  << "" << false;
    QTest::newRow("keyed, none") << "秘密 ;pw"
                                 << ""
                                 << "" << false;
    QTest::newRow("garbage") << ""
                             << ""
                             << "garbage" << false;
    // A sound SQLite file without the address table: reading its header is not enough to accept
    // it.
    QTest::newRow("foreign sqlite file") << ""
                                         << ""
                                         << "foreign" << false;
    QTest::newRow("missing") << ""
                             << ""
                             << "missing" << false;
    // SQLite itself takes a file of no bytes for an empty database, so the refusal has to come
    // from a check beyond opening it.
    QTest::newRow("empty file") << ""
                                << ""
                                << "empty" << false;
}

// Makes a good book, damages it as the row says, and then expects the two ways in, openTest() with
// a direct connect text and a RecordSource with a source one, to come to the same answer.
void TestStore::opens()
{
    QFETCH(QString, filePassword);
    QFETCH(QString, tried);
    QFETCH(QString, damage);
    QFETCH(bool, opens);
    Book book(Rows{{"ｱ"}}, filePassword);
    // Opening with Truncate already makes the "empty" case; "garbage" then gets 8192 bytes that
    // are no database header.
    if (damage == "garbage" || damage == "empty") {
        QFile f(book.path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (damage == "garbage")
            f.write(QByteArray(8192, 'x'));
    } else if (damage == "foreign") {
        QFile::remove(book.path);
        sqlite3* db = nullptr;
        sqlite3_open(book.path.toUtf8().constData(), &db);
        sqlite3_exec(db, "CREATE TABLE other(x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    } else if (damage == "missing") {
        QFile::remove(book.path);
    }
    QCOMPARE(Database::openTest(book.path, Connect::direct(tried)), opens);
    RecordSource src;
    src.setConnect(Connect::source(tried));
    src.setDatabaseName(book.path);
    src.setRecordSource(Statements::allRecordsEntry());
    QCOMPARE(src.refresh(), opens);
    // A refusal needs a message, and the message must not give away the password tried. Every
    // string contains the empty string, so with no password a control character is looked for
    // instead. In the row that tries "x", the message may not contain that letter at all.
    if (!opens)
        QVERIFY(!src.lastError().isEmpty() && !src.lastError().contains(tried.isEmpty() ? "\x01" : tried));
    if (damage == "missing")
        QVERIFY(!QFile::exists(book.path)); // never created by an open
}

// There is one position before the first row and one after the last. Stepping onto either succeeds
// and leaves no current record; a further step the same way fails, and a step back returns to the
// row at that end.
void TestStore::moves()
{
    Book book(Rows{{"a"}, {"b"}, {"c"}});
    auto src = sourceOn(book);
    FakeControl reading(QStringLiteral("シメイ"));
    src->bind(&reading);
    QVERIFY(src->refresh());
    QCOMPARE(reading.text(), QStringLiteral("a"));
    QVERIFY(src->movePrevious());
    QVERIFY(src->isBOF() && !src->hasCurrent());
    QVERIFY(!src->movePrevious()); // already before the first row
    QVERIFY(src->moveNext());
    QCOMPARE(reading.text(), QStringLiteral("a"));
    QVERIFY(src->moveLast());
    QCOMPARE(reading.text(), QStringLiteral("c"));
    // Moving past the last row succeeds, and the bound control is emptied because no record is
    // shown.
    QVERIFY(src->moveNext());
    QVERIFY(src->isEOF() && !src->hasCurrent());
    QCOMPARE(reading.text(), QString());
    QVERIFY(!src->moveNext());
    QVERIFY(src->movePrevious());
    QCOMPARE(reading.text(), QStringLiteral("c"));
    qint64 id = 0;
    QVERIFY(src->field0(&id));
    QCOMPARE(id, 3);
    // Values are read fresh from the table, not kept from the first read.
    book.insert({});
    sqlite3* db = book.connect();
    sqlite3_exec(db, "UPDATE 個人住所録 SET シメイ='b2' WHERE 個人住所録ID=2", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The source stands on record 3, so this step brings up record 2, which the raw connection has
    // just changed.
    QVERIFY(src->movePrevious());
    QCOMPARE(reading.text(), QStringLiteral("b2"));
    QCOMPARE(src->rowCount(), 3); // a keyset: rows added by others appear only after a refresh
}

// With no rows the position is before the first and after the last at once, and moves, stores and
// re-reads all report failure.
void TestStore::emptyResult()
{
    Book book;
    auto src = sourceOn(book);
    FakeControl reading(QStringLiteral("シメイ"));
    src->bind(&reading);
    QVERIFY(src->refresh());
    QVERIFY(src->isBOF() && src->isEOF());
    QVERIFY(!src->moveFirst() && !src->moveLast() && !src->moveNext() && !src->movePrevious());
    QVERIFY(!src->updateRecord());
    QVERIFY(!src->updateControls());
    qint64 id;
    QVERIFY(!src->field0(&id));
    // Typing with no current record has nowhere to go: the store must fail and must not make a
    // record out of it.
    reading.type(QStringLiteral("typed while nothing shows"));
    QVERIFY(!src->updateRecord());
    QVERIFY(book.rows().isEmpty());
}

void TestStore::addNew()
{
    Book book(Rows{{"a"}, {"b"}});
    auto src = sourceOn(book);
    FakeControl reading(QStringLiteral("シメイ"));
    src->bind(&reading);
    QVERIFY(src->refresh());
    // This typing is still pending when the new record is made. addNew() and update() store an
    // empty record at the end of the result and leave both the position and the typing as they
    // were.
    reading.type(QStringLiteral("a-typed"));
    QVERIFY(src->addNew());
    QVERIFY(src->update());
    qint64 id = 0;
    QVERIFY(src->field0(&id));
    QCOMPARE(id, 1); // still on the record that was current
    QCOMPARE(reading.text(), QStringLiteral("a-typed"));
    // Only now does the typing reach record 1. The new record 3 shows an empty reading, so it did
    // not pick up the text typed before it was made.
    QVERIFY(src->updateRecord());
    QVERIFY(src->moveLast());
    QVERIFY(src->field0(&id));
    QCOMPARE(id, 3);
    QCOMPARE(reading.text(), QString());
    QCOMPARE(book.row(1)[1], QStringLiteral("a-typed"));
    QCOMPARE(book.rows().size(), 3);

    // An identifier once given is never handed out again, even after its record is deleted.
    QVERIFY(src->deleteRow());
    // The delete has left no current record, which does not stop addNew(). Record 3 was the
    // highest, so a counter based on the highest one left would give 3 again; 4 is required.
    QVERIFY(src->addNew() && src->update());
    QVERIFY(src->moveLast() && src->field0(&id));
    QCOMPARE(id, 4);

    // On an empty result the new record becomes the current one.
    Book empty;
    RecordSource e;
    e.setConnect(Connect::source(QString()));
    e.setDatabaseName(empty.path);
    e.setRecordSource(Statements::allRecordsEntry());
    QVERIFY(e.refresh());
    QVERIFY(e.addNew() && e.update());
    // No control is bound to this source: a store with nothing to write succeeds as long as there
    // is a current record.
    QVERIFY(e.hasCurrent() && e.updateRecord());
    QVERIFY(!e.update()); // Update needs an AddNew before it
}

void TestStore::deleteLastAndOnly()
{
    Book book(Rows{{"a"}, {"b"}});
    auto src = sourceOn(book);
    FakeControl reading(QStringLiteral("シメイ"));
    src->bind(&reading);
    QVERIFY(src->refresh());
    QVERIFY(src->moveLast());
    // The typing has to go with its record. Were it still pending after the delete, the moveNext()
    // below would try to store it first and be refused, as pendingEdits() shows.
    reading.type(QStringLiteral("typing of a record being deleted"));
    QVERIFY(src->deleteRow());
    QVERIFY(!src->hasCurrent());
    // After a delete the source stands on the gap, neither on a row nor at an end. The last row
    // was deleted, so the next step leads past the end.
    QVERIFY(src->moveNext());
    QVERIFY(src->isEOF());
    QVERIFY(src->moveLast());
    QCOMPARE(reading.text(), QStringLiteral("a"));
    // With the only remaining row gone, one step leads to the state of an empty result: both end
    // flags set, nothing to move to or delete.
    QVERIFY(src->deleteRow());
    QVERIFY(src->moveNext());
    QVERIFY(src->isEOF() && src->isBOF());
    QVERIFY(!src->moveLast());
    QVERIFY(!src->deleteRow());
    QVERIFY(book.rows().isEmpty());
}

void TestStore::pendingEdits()
{
    Book book(Rows{{"a", "A"}, {"b", "B"}});
    auto src = sourceOn(book);
    FakeControl reading(QStringLiteral("シメイ")), name(QStringLiteral("氏名"));
    src->bind(&reading);
    src->bind(&name);
    QVERIFY(src->refresh());
    name.type(QStringLiteral("A2"));
    QVERIFY(src->moveNext()); // a move stores first
    QCOMPARE(book.row(1)[2], QStringLiteral("A2"));
    QCOMPARE(name.text(), QStringLiteral("B"));
    name.type(QStringLiteral("dropped"));
    // Reads the record again into the controls and drops what was typed. The control then counts
    // as unchanged, so the following move writes nothing and record 2 keeps "B".
    QVERIFY(src->updateControls());
    QCOMPARE(name.text(), QStringLiteral("B"));
    QVERIFY(!name.isChanged());
    QVERIFY(src->moveFirst());
    QCOMPARE(book.row(2)[2], QStringLiteral("B"));

    // A record deleted behind the source's back cannot take a store: the typing stays pending.
    name.type(QStringLiteral("kept"));
    sqlite3* db = book.connect();
    sqlite3_exec(db, "DELETE FROM 個人住所録 WHERE 個人住所録ID=1", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QVERIFY(!src->updateRecord());
    // A move stores first, and one that cannot store is refused, so the text typed is not lost by
    // leaving the record.
    QVERIFY(!src->moveNext());
    QVERIFY(name.isChanged());
    QCOMPARE(name.text(), QStringLiteral("kept"));
}

void TestStore::storesOnlyChangedFields()
{
    Book book(Rows{{"a", "A"}});
    auto src = sourceOn(book);
    FakeControl reading(QStringLiteral("シメイ")), name(QStringLiteral("氏名"));
    src->bind(&reading);
    src->bind(&name);
    QVERIFY(src->refresh());
    // Someone else changes the reading; our untouched reading box must not write it back.
    sqlite3* db = book.connect();
    sqlite3_exec(db, "UPDATE 個人住所録 SET シメイ='other' WHERE 個人住所録ID=1", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Only the name control is marked as changed, so the store may write that field alone. Writing
    // both controls would put the old "a" over the "other" set meanwhile.
    name.type(QStringLiteral("A2"));
    QVERIFY(src->updateRecord());
    QCOMPARE(book.row(1).mid(1, 2), QStringList({"other", "A2"}));
}

void TestStore::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    // Each value has to come back from the file character for character: no trimming, no change of
    // width or line ends, no loss of characters outside the basic plane.
    QTest::newRow("empty") << QString();
    QTest::newRow("apostrophe and quotes") << QStringLiteral("O'Brien \"Bob\" [x]");
    QTest::newRow("half-width katakana") << QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ");
    QTest::newRow("emoji and rare kanji") << QStringLiteral("😀髙﨑①～−");
    QTest::newRow("CR LF") << QStringLiteral("一行目\r\n二行目");
    QTest::newRow("very long") << QString(100000, QChar(0x3042));
    // A text handed over without its length would end at the NUL and come back as "a".
    QTest::newRow("NUL inside") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
}

void TestStore::roundTrip()
{
    QFETCH(QString, value);
    Book book(Rows{{"x", "y"}});
    auto src = sourceOn(book);
    FakeControl addr(QStringLiteral("住所"));
    src->bind(&addr);
    QVERIFY(src->refresh());
    addr.type(value);
    QVERIFY(src->updateRecord());
    QCOMPARE(book.row(1)[4], value);
    // The text is replaced before reading back, so the last comparison sees what came from the
    // file and not what the control still held. updateControls() discards the "junk".
    addr.type(QStringLiteral("junk"));
    QVERIFY(src->updateControls());
    QCOMPARE(addr.text(), value);
}

void TestStore::snapshotLists()
{
    Book book(Rows{{"a", "", "", "", "", "", "", "", "", "", "", "", "", "友人"}, {"b"}});
    RecordSource src;
    src.setConnect(Connect::source(QString()));
    src.setDatabaseName(book.path);
    src.setRecordSource(Statements::key1List());
    QVERIFY(src.refresh());
    QStringList values = src.columnValues(QStringLiteral("検索キー１"));
    values.sort();
    QCOMPARE(values, QStringList({"", "友人"}));
    FakeControl key(QStringLiteral("検索キー１"));
    src.bind(&key);
    key.type(QStringLiteral("x"));
    QVERIFY(!src.updateRecord()); // a list of values cannot take a store
    // Unlike a move, a refresh goes ahead although the pending text cannot be stored, and drops
    // it.
    QVERIFY(src.refresh());
    QVERIFY(!key.isChanged());
    book.insert({"c", "", "", "", "", "", "", "", "", "", "", "", "", "新"});
    QCOMPARE(src.rowCount(), 2); // a snapshot until the next refresh
    QVERIFY(src.refresh());
    QCOMPARE(src.rowCount(), 3);
    QVERIFY(src.refresh()); // nothing changed: the same values
    QCOMPARE(src.rowCount(), 3);
}

// Read-only is set before the refresh, and storing, adding and deleting are all refused. The
// control was bound before the source had a file, which is allowed too.
void TestStore::readOnlySource()
{
    Book book(Rows{{"a"}});
    RecordSource src;
    FakeControl reading(QStringLiteral("シメイ"));
    src.bind(&reading);
    src.setConnect(Connect::source(QString()));
    src.setDatabaseName(book.path);
    src.setReadOnly(true);
    src.setRecordSource(Statements::wholeTable());
    QVERIFY(src.refresh());
    reading.type(QStringLiteral("z"));
    QVERIFY(!src.updateRecord());
    QVERIFY(!src.addNew());
    QVERIFY(!src.deleteRow());
    QCOMPARE(book.row(1)[1], QStringLiteral("a"));
}

void TestStore::readsKeysAsNeeded()
{
    Rows many;
    // Reading number i belongs to record i + 1, as the file counts from 1: ﾖﾐ100 is record 101.
    // 500 rows are more than refresh() reads at once.
    for (int i = 0; i < 500; ++i)
        many << QStringList{QStringLiteral("ﾖﾐ%1").arg(i, 3, 10, QLatin1Char('0'))};
    Book book(many);
    RecordSource src;
    FakeControl reading(QStringLiteral("シメイ"));
    src.bind(&reading);
    src.setConnect(Connect::source(QString()));
    src.setDatabaseName(book.path);
    src.setRecordSource(Statements::showAll());
    QVERIFY(src.refresh());
    QVERIFY(src.rowCount() < 500 && src.canFetchMore());
    for (int i = 0; i < 100; ++i)
        QVERIFY(src.moveNext());
    QCOMPARE(reading.text(), QStringLiteral("ﾖﾐ100"));
    // A record added while the result is still being read goes to its end, once.
    reading.type(QStringLiteral("ﾖﾐ100!"));
    QVERIFY(src.addNew() && src.update());
    QVERIFY(!src.canFetchMore());
    QCOMPARE(src.rowCount(), 501);
    // The move stores the pending "ﾖﾐ100!" into record 101 before it leaves for the new record
    // 501.
    QVERIFY(src.moveLast());
    qint64 id = 0;
    QVERIFY(src.field0(&id));
    QCOMPARE(id, 501);
    QCOMPARE(book.row(101)[1], QStringLiteral("ﾖﾐ100!"));
    // A fresh read also comes to 501, so the new record was neither counted twice nor missing from
    // the file.
    QVERIFY(src.refresh());
    src.fetchAll();
    QCOMPARE(src.rowCount(), 501);
}

namespace {

// Awkward data: NULL and empty values, duplicates, apostrophes, half-width kana, and more rows
// than one page of any read.
Book awkwardBook(const QString& password, bool indexed)
{
    Book book(Rows{}, password);
    sqlite3* db = book.connect();
    // One transaction around all the inserts, since otherwise each of the 700 would be committed
    // on its own and making the book would be slow.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Six readings and seven keys are taken in turn. The differing lengths keep a reading from
    // meeting the same key each time, so that searches on several fields give varied results.
    const QStringList readings{"ﾔﾏﾀﾞ", "ｽｽﾞｷ", "", "ｵﾊﾗ'ｽ", "ｱｵｷ", "ﾔﾏﾀﾞ ﾀﾛｳ"};
    const QStringList keys{"友人", "仕事", "", "O'Brien", "東京", "A", "a"};
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO 個人住所録 (シメイ, 氏名, 住所, 検索キー１, 検索キー２) VALUES (?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (int i = 0; i < 700; ++i) {
        // Each third reading gets a number, the others are repeated bare: i = 3 gives "ｵﾊﾗ'ｽ3", i
        // = 4 gives plain "ｱｵｷ". Names and addresses repeat after 40 and 17 rows, which makes ties
        // for the sorts.
        const QString values[] = {readings[i % readings.size()] + (i % 3 ? QString() : QString::number(i % 50)),
                                  QStringLiteral("名前%1").arg(i % 40), QStringLiteral("住所%1").arg(i % 17),
                                  keys[i % keys.size()], keys[(i / 3) % keys.size()]};
        for (int c = 0; c < 5; ++c) {
            // Every so often a value is NULL rather than empty, as in a file made elsewhere.
            if ((i + c) % 23 == 0) {
                // Adding the column shifts the NULL from field to field: i = 22 has it in the
                // name, i = 23 in the reading.
                sqlite3_bind_null(st, c + 1);
                continue;
            }
            const QByteArray b = values[c].toUtf8();
            sqlite3_bind_text(st, c + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // Removes 22 of the 700 records and leaves gaps in the identifiers, so reading in parts cannot
    // count on consecutive numbers.
    sqlite3_exec(db, "DELETE FROM 個人住所録 WHERE 個人住所録ID % 31 = 0", nullptr, nullptr, nullptr);
    // Without these indexes SQLite has to find and order the rows another way; the tests expect
    // the same results from both kinds of book.
    if (!indexed)
        sqlite3_exec(db, "DROP INDEX idx_シメイ; DROP INDEX idx_検索キー１; DROP INDEX idx_検索キー２", nullptr,
                     nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return book;
}

// The statement run to its end in one read, as the record source once did; NULL shown as "∅".
Rows oneLongRead(const Book& book, const Statement& s)
{
    Rows out;
    sqlite3* db = book.connect();
    sqlite3_stmt* st = nullptr;
    // The whole-table statement is only the table's name, which is not SQL and has to be spelled
    // out for a raw connection.
    const QString text = s.text == Table::Name ? "SELECT * FROM 個人住所録" : s.text;
    // A statement that does not prepare ends the whole run: an empty reference result would make
    // the comparison worthless.
    if (sqlite3_prepare_v2(db, text.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    // SQLite numbers parameters from 1. The UTF-8 text is a temporary that is gone after the call,
    // so SQLite has to copy it.
    for (int i = 0; i < s.params.size(); ++i)
        sqlite3_bind_text(st, i + 1, s.params[i].toUtf8().constData(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // The type of a column is asked before its text, because fetching the text may convert the
        // value. This is what keeps NULL apart from an empty text here.
        QStringList r;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            r << (sqlite3_column_type(st, c) == SQLITE_NULL
                      ? QStringLiteral("∅")
                      : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
        out << r;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

} // namespace

void TestStore::sameResultsAsOneLongRead_data()
{
    QTest::addColumn<Statement>("statement");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("indexed");
    const std::pair<const char*, Statement> statements[] = {
        {"all records", {Statements::allRecordsEntry(), {}}},
        {"one record", {Statements::oneRecordEntry(40), {}}},
        {"whole table", {Statements::wholeTable(), {}}},
        {"show all", {Statements::showAll(), {}}},
        {"search on reading, shown", Statements::searchShown(Statements::search("ｽｽﾞｷ", "", ""))},
        {"search on keys, shown", Statements::searchShown(Statements::search("", "友人", "友人"))},
        {"search on all three", Statements::search("ｱｵｷ", "A", "a")},
        {"sort by 住所 (ties)", Statements::sort({}, "住所")},
        {"sort by シメイ", Statements::sort({}, "シメイ")},
        {"sort by 検索キー２", Statements::sort({}, "検索キー２")},
        {"sort by the identifier", Statements::sort({}, "個人住所録ID")},
        {"sort after a search", Statements::sort(Statements::search("", "仕事", ""), "氏名")},
        {"key 1 list", {Statements::key1List(), {}}},
        {"key 2 list", {Statements::key2List(), {}}},
        {"reading list", {Statements::readingList(), {}}},
    };
    // Each of the 15 statements runs on a plain and an encrypted book, with and without indexes,
    // which makes 60 rows.
    for (const auto& [name, s] : statements)
        for (const QString& pw : {QString(), QStringLiteral("鍵")})
            for (bool indexed : {true, false})
                QTest::addRow("%s, %s, %s", name, pw.isEmpty() ? "plain" : "encrypted",
                              indexed ? "indexed" : "no indexes")
                    << s << pw << indexed;
}

void TestStore::sameResultsAsOneLongRead()
{
    QFETCH(Statement, statement);
    QFETCH(QString, password);
    QFETCH(bool, indexed);
    // One book of each kind for all the rows of the table.
    static std::map<std::pair<QString, bool>, std::unique_ptr<Book>> books;
    // Four books at most are made, on first use, and kept for the remaining rows. The test may
    // therefore only read them; a change would show up in later rows.
    auto& made = books[{password, indexed}];
    if (!made)
        made = std::make_unique<Book>(awkwardBook(password, indexed));
    const Book& book = *made;
    Rows expected = oneLongRead(book, statement);
    const bool list = statement.text.startsWith("SELECT DISTINCT");
    if (list) {
        // Lists come ascending, NULL first, whatever indexes the file has; with its index a
        // file gave them so all along.
        const Rows ordered = oneLongRead(book, {statement.text + " ORDER BY 1", {}});
        // With the indexes the reference already comes in order, so adding the ORDER BY must
        // change nothing. Without them its order is left to SQLite, and only the ordered result is
        // compared.
        if (indexed)
            QCOMPARE(expected, ordered);
        expected = ordered;
    }
    // Guards against comparing two nearly empty results. Only the single record and the search on
    // all three fields may give five rows or fewer.
    QVERIFY(expected.size() > 5 || statement.text.contains("=  40") || statement.params.size() == 3);
    auto src = sourceOn(book, statement.text, password);
    // sourceOn() took the text alone; the statement is set again to bring its parameters along.
    src->setRecordSource(statement);
    QVERIFY2(src->refresh(), qPrintable(src->lastError()));
    src->fetchAll();
    Rows got;
    QStringList r;
    for (int i = 0; i < src->rowCount(); ++i) {
        QVERIFY(src->rowValues(i, &r));
        got << r;
    }
    // rowValues() gives NULL as an empty text, so the mark is taken out before comparing. A list
    // holding both NULL and "" still has two entries, so a lost one would show in the size.
    for (Rows* rows : {&expected, &got}) // a NULL shows as an empty value
        for (QStringList& row : *rows)
            row.replaceInStrings(QRegularExpression("^∅$"), QString());
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got, expected);
}

void TestStore::noReadHeldBetweenCalls()
{
    Rows many;
    for (int i = 0; i < 500; ++i)
        many << QStringList{QStringLiteral("ﾖﾐ%1").arg(i)};
    Book book(many);
    // Results read only in part, as a window shows them before any scrolling.
    auto keys = sourceOn(book, Statements::showAll());
    auto list = sourceOn(book, Statements::readingList());
    QVERIFY(keys->refresh() && list->refresh());
    QVERIFY(keys->canFetchMore() && list->canFetchMore());
    QStringList values;
    // Fetching one row's values after the refresh must not leave a read open either, so this is
    // done before the other program writes.
    QVERIFY(keys->rowValues(10, &values));
    // Another program writes at once, without waiting: the stock shell gives up on a lock.
    QProcess shell;
    shell.start("sqlcipher", {book.path, "UPDATE 個人住所録 SET 住所 = 'x' WHERE 個人住所録ID = 3"});
    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(shell.readAllStandardError(), QByteArray());
    QCOMPARE(shell.exitCode(), 0);
    QCOMPARE(book.row(3)[4], QStringLiteral("x"));
}

void TestStore::longSortKeepsEventsFlowing()
{
    Rows many;
    // 7919 and 3000 have no common divisor, so each number from 0 to 2999 occurs exactly once, in
    // mixed order: i = 1 gives 1919. The sort then has real work to do and no ties.
    for (int i = 0; i < 3000; ++i)
        many << QStringList{QString(), QString(), QString(), QStringLiteral("住所%1").arg((i * 7919) % 3000)};
    Book book(many);
    auto src = sourceOn(book, Statements::sort({}, "住所").text);
    QList<bool> busy;
    connect(src.get(), &RecordSource::busyChanged, this, [&](bool b) { busy << b; });
    bool timerFired = false;
    // A timer fires only while events are processed, and nothing before the check below does that
    // except the refresh itself.
    QTimer::singleShot(0, this, [&] { timerFired = true; });
    // refresh() returns only when the result is there, yet lets events through meanwhile. Slots
    // can thus run in the middle of this call.
    QVERIFY(src->refresh());
    QVERIFY(timerFired); // the event loop turned while the sort ran
    QCOMPARE(busy, QList<bool>({true, false}));
    // All 3000 rows are counted without fetchAll(), unlike the unsorted result in
    // readsKeysAsNeeded(), which is read in parts.
    QCOMPARE(src->rowCount(), 3000);
    QStringList first;
    QVERIFY(src->rowValues(0, &first));
    QCOMPARE(first[4], QStringLiteral("住所0"));
    // Asked again with nothing changed, the sort is not run again.
    busy.clear();
    QVERIFY(src->refresh());
    QVERIFY(busy.isEmpty());
}

void TestStore::sharedConnection()
{
    Book book(Rows{{"a"}}, QStringLiteral("pw"));
    RecordSource a, b, c;
    for (RecordSource* s : {&a, &b, &c}) {
        s->setConnect(Connect::source(QStringLiteral("pw")));
        s->setDatabaseName(book.path);
    }
    a.setRecordSource(Statements::allRecordsEntry());
    b.setRecordSource(Statements::key1List());
    QVERIFY(a.refresh() && b.refresh());
    // Two sources on the same file with the same password share one Database, although their
    // statements differ.
    QCOMPARE(a.database(), b.database());
    // An exclusive hold is refused while the shared one lasts, and granted once it is gone.
    c.setExclusive(true);
    QVERIFY(!c.open());
    // Both sources have to let go, as the shared hold lasts until its last user has closed.
    a.close();
    b.close();
    QVERIFY(c.open());
    RecordSource d;
    d.setConnect(Connect::source(QStringLiteral("pw")));
    d.setDatabaseName(book.path);
    d.setRecordSource(Statements::allRecordsEntry());
    // The exclusive hold of c also keeps out sources of the same process, and openTest() too, even
    // with the right password.
    QVERIFY(!d.refresh());
    QVERIFY(!Database::openTest(book.path, Connect::direct(QStringLiteral("pw"))));
}

void TestStore::changePassword_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The new password holds a blank, a semicolon and both kinds of quotes, so it has to be quoted
    // rightly wherever it passes through SQL or a connect text.
    QTest::newRow("set") << ""
                         << "新しい 鍵;'x\"";
    QTest::newRow("change") << "古い"
                            << "新しい";
    QTest::newRow("remove") << "古い"
                            << "";
    QTest::newRow("same") << "同じ"
                          << "同じ";
}

void TestStore::changePassword()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    Book book(Rows{{"ｱ", "青木"}, {"ｲ", "伊藤"}, {"ｳ", "上野"}}, from);
    { // the highest identifier ever given must survive the rewrite
        sqlite3* db = book.connect();
        // Record 2 is now the highest left while 3 has already been given. The insert at the end
        // must get 4, so the counter has to be carried over along with the records.
        sqlite3_exec(db, "DELETE FROM 個人住所録 WHERE 個人住所録ID = 3", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // The change asks for an exclusive hold; changeRefused() checks that a shared one is turned
    // down.
    auto db = Database::open(book.path, from, Database::Exclusive);
    QVERIFY(db);
    QString err;
    QVERIFY2(db->changePassword(from, to, &err), qPrintable(err));
    QFile f(book.path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A plain SQLite file starts with this text and its closing NUL, 16 bytes in all, while an
    // encrypted one does not. The header must thus be there exactly when the new password is
    // empty.
    QCOMPARE(f.read(16) == QByteArray("SQLite format 3", 16), to.isEmpty());
    f.close();
    // The hold goes on over the new file.
    RecordSource other;
    other.setConnect(Connect::source(to));
    other.setDatabaseName(book.path);
    other.setRecordSource(Statements::allRecordsEntry());
    // The new password is right, but db is still open, so the refusal comes from its hold and not
    // from the key.
    QVERIFY(!other.refresh());
    RecordSource src;
    src.setConnect(Connect::source(to));
    src.setDatabaseName(book.path);
    src.setExclusive(true);
    // Lets go of the file; from here on openTest() and the fixture's own connections can get at
    // it.
    db.reset();
    QVERIFY(Database::openTest(book.path, Connect::direct(to)));
    if (from != to)
        QVERIFY(!Database::openTest(book.path, Connect::direct(from)));
    // The fixture opens its own connections with this password and has to be told of the change.
    book.password = to;
    QCOMPARE(book.rows().size(), 2);
    QCOMPARE(book.row(2)[2], QStringLiteral("伊藤"));
    QCOMPARE(book.insert({"ｴ"}), 4);
    // Hidden files are listed as well, so a working copy left beside the book under a name with
    // ".new" would be found.
    QVERIFY(QDir(book.dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".new").isEmpty());
}

void TestStore::changeRefused()
{
    Book book(Rows{{"ｱ"}}, QStringLiteral("right"));
    // The bytes are taken before the first attempt and compared after both refusals, so even a
    // rewrite with the same contents could show.
    const QByteArray before = [&] {
        QFile f(book.path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QString err;
    auto db = Database::open(book.path, QStringLiteral("right"), Database::Exclusive);
    QVERIFY(db);
    // The old password is checked again, although the file is already open with the right one.
    QVERIFY(!db->changePassword(QStringLiteral("wrong"), QStringLiteral("new"), &err));
    // Neither password may be quoted in the message. As these are ordinary words, the message
    // cannot use "right" or "new" in any other sense either.
    QVERIFY(!err.contains("right") && !err.contains("new"));
    // The exclusive hold has to go before the shared one can be had.
    db.reset();
    auto shared = Database::open(book.path, QStringLiteral("right"), Database::Shared);
    QVERIFY(shared);
    QVERIFY(!shared->changePassword(QStringLiteral("right"), QStringLiteral("new"), &err));
    QFile f(book.path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TestStore::changeFollowsALink()
{
    // The book a link names is rewritten where it is; the link stays, and no plain copy is left.
    Book book(Rows{{"ｱ", "青木"}});
    QTemporaryDir app;
    const QString link = app.path() + "/NDATA.mdb";
    QVERIFY(QFile::link(book.path, link));
    ::chmod(QFile::encodeName(book.path).constData(), 0600);
    // The change is made through the link's path, while the checks below look at the file it
    // points to.
    auto db = Database::open(link, QString(), Database::Exclusive);
    QVERIFY(db);
    QString err;
    QVERIFY2(db->changePassword(QString(), QStringLiteral("鍵"), &err), qPrintable(err));
    db.reset();
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(!BookCopy::plainHeader(book.path));
    QCOMPARE(BookCopy::countWith(book.path, QStringLiteral("鍵")), 1);
    QCOMPARE(modeOf(book.path), 0600u);
    // Nothing but the link may be in its directory, so a working copy made there instead of beside
    // the real file would show.
    QCOMPARE(QDir(app.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"NDATA.mdb"});
}

void TestStore::newBookIsPrivate()
{
    QTemporaryDir dir;
    QString err;
    QVERIFY(Table::createEmpty(dir.path() + "/NDATA.mdb", &err));
    QCOMPARE(modeOf(dir.path() + "/NDATA.mdb"), 0600u);
}

void TestStore::killedChangeLeavesOnePassword()
{
    Rows rows;
    // 300 records with names of 200 characters make the rewrite long enough for the kill to have a
    // chance of landing inside it.
    for (int i = 0; i < 300; ++i)
        rows << QStringList{QStringLiteral("ﾖﾐ%1").arg(i), QString(200, QChar(0x4E00 + i))};
    Book book(rows, QStringLiteral("甲"));
    // Round by round one more finished change is waited for, then 0, 7 and 14 ms, so that the kill
    // comes at differing points.
    for (int round = 0; round < 3; ++round) {
        QProcess p;
        p.start(holderPath(), {QStringLiteral("rekeys"), book.path, QStringLiteral("甲"), QStringLiteral("乙")});
        QVERIFY(p.waitForStarted());
        int changes = 0;
        // Waits until enough changes are reported, the helper ends, or 20 seconds pass without
        // output. The comparison below tells the first case from the others.
        while (changes < 1 + round && p.state() == QProcess::Running && p.waitForReadyRead(20000))
            while (p.canReadLine())
                changes += p.readLine().startsWith("changed");
        QCOMPARE(changes, 1 + round);
        QTest::qWait(7 * round); // land somewhere inside the next change
        p.kill();
        p.waitForFinished();
        const bool a = Database::openTest(book.path, Connect::direct(QStringLiteral("甲")));
        const bool b = Database::openTest(book.path, Connect::direct(QStringLiteral("乙")));
        // Exactly one of the two passwords must open the book. Neither would mean a broken or lost
        // file, and which one it is depends on the moment of the kill.
        QVERIFY(a != b);
        book.password = a ? QStringLiteral("甲") : QStringLiteral("乙");
        QCOMPARE(book.rows().size(), 300);
        // The helper is started with 甲 as the present password each round, so a book left under 乙
        // is changed back.
        if (!a) { // start the next round from 甲 again
            auto db = Database::open(book.path, QStringLiteral("乙"), Database::Exclusive);
            QString err;
            QVERIFY(db && db->changePassword(QStringLiteral("乙"), QStringLiteral("甲"), &err));
        }
    }
}

void TestStore::holdsAcrossProcesses()
{
    Book book(Rows{{"a"}});
    QProcess holder;
    holder.start(holderPath(), {QStringLiteral("hold"), book.path, QStringLiteral("shared")});
    QVERIFY(holder.waitForReadyRead(10000));
    // The helper says "held" once it has its hold; trying to open before that line could come too
    // early and succeed.
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    QVERIFY(!Database::open(book.path, QString(), Database::Exclusive));
    // A shared hold joins another shared one. The database opened here is dropped at once, so it
    // does not stand in the way of the exclusive open further down.
    QVERIFY(Database::open(book.path, QString(), Database::Shared));
    // Closing the helper's input tells it to finish, which ends its hold.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(Database::open(book.path, QString(), Database::Exclusive));

    QProcess exclusive;
    exclusive.start(holderPath(), {QStringLiteral("hold"), book.path, QStringLiteral("exclusive")});
    QVERIFY(exclusive.waitForReadyRead(10000));
    QCOMPARE(exclusive.readLine().trimmed(), QByteArray("held"));
    QVERIFY(!Database::openTest(book.path, Connect::direct(QString())));
    exclusive.closeWriteChannel();
    QVERIFY(exclusive.waitForFinished(10000));
}

// The helper writes records and prints the identifier of each. It is killed in mid-work, and the
// file must then be sound and hold each record whose identifier was read.
void TestStore::killedWriterLeavesFileIntact()
{
    Book book;
    QProcess writer;
    writer.start(holderPath(), {QStringLiteral("writes"), book.path});
    QVERIFY(writer.waitForStarted());
    QList<qint64> committed;
    QElapsedTimer t;
    t.start();
    // Collects 150 identifiers or gives up after 20 seconds; the check after the kill tells which
    // it was.
    while (committed.size() < 150 && t.elapsed() < 20000) {
        writer.waitForReadyRead(1000);
        while (writer.canReadLine())
            committed << writer.readLine().trimmed().toLongLong();
    }
    writer.kill();
    writer.waitForFinished();
    QVERIFY(committed.size() >= 150);
    sqlite3* db = book.connect();
    sqlite3_stmt* st = nullptr;
    // SQLite answers this with a single row "ok" when it finds nothing wrong, and with
    // descriptions otherwise.
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), QByteArray("ok"));
    sqlite3_finalize(st);
    sqlite3_close(db);
    QSet<qint64> present;
    for (const QStringList& r : book.rows())
        present.insert(r[0].toLongLong());
    // The test goes one way only: the file may hold more than was reported, since a record can be
    // committed before its line is read.
    for (qint64 id : committed)
        QVERIFY2(present.contains(id), qPrintable(QString::number(id)));
    // Reading and name are expected to be equal in every record the helper writes, so a difference
    // would mean that only part of a record was stored.
    for (const QStringList& r : book.rows())
        QVERIFY2(r[1] == r[2], "a record was half written");
}

void TestStore::householdOfAnEarlierBookKept()
{
    // A book whose household table came before the members' relations: its members are read,
    // and the next save adds the column without losing one of them.
    Book book(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎"}});
    // The older tables are made by hand over a raw connection, with a household table that has no
    // column for the relation.
    sqlite3* h = book.connect();
    QCOMPARE(sqlite3_exec(h,
                          "CREATE TABLE addressee (record INTEGER PRIMARY KEY, company TEXT NOT NULL DEFAULT '', "
                          "company_reading TEXT NOT NULL DEFAULT '', department1 TEXT NOT NULL DEFAULT '', department2 "
                          "TEXT NOT NULL DEFAULT '', title TEXT NOT NULL DEFAULT '', company_address INTEGER NOT NULL "
                          "DEFAULT 0); INSERT INTO addressee (record) VALUES (1); "
                          "CREATE TABLE household (record INTEGER NOT NULL, position INTEGER NOT NULL, given TEXT NOT "
                          "NULL DEFAULT '', family TEXT NOT NULL DEFAULT '', honorific TEXT NOT NULL DEFAULT '', "
                          "PRIMARY KEY (record, position)); INSERT INTO household VALUES (1, 0, '花子', '', 'さん');",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(h);
    const auto db = Database::open(book.path, book.password, Database::Shared);
    QVERIFY(db);
    QHash<qint64, Addressee::Details> kept = Addressee::load(*db);
    // A member from the older table has no relation to read and gets an empty one.
    QCOMPARE(kept.value(1).household, (QList<Addressee::Member>{{"花子", "", "さん", ""}}));
    kept[1].household << Addressee::Member{"健", "", "", "child"};
    QString error;
    // The member already there goes through the save together with the new one, and both must come
    // back in the same order, 花子 still without a relation.
    QVERIFY2(Addressee::save(*db, kept, &error), qPrintable(error));
    QCOMPARE(Addressee::load(*db).value(1).household,
             (QList<Addressee::Member>{{"花子", "", "さん", ""}, {"健", "", "", "child"}}));
}

void TestStore::addresseeKeptBeside()
{
    // Company, departments, title and household kept beside the address table, which stays as
    // it is; a deleted record's go with it; three departments are refused with nothing written.
    Book book(Rows{{"ﾀﾅｶ ｲﾁﾛｳ", "田中 一郎"}, {"ｷﾔﾝ", "喜屋武 健"}});
    // Fetches the CREATE text SQLite keeps for the address table. Comparing it before and after
    // shows a column, constraint or name that was changed.
    const auto schema = [&] {
        sqlite3* h = book.connect();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "SELECT sql FROM sqlite_master WHERE name = '個人住所録'", -1, &st, nullptr);
        sqlite3_step(st);
        const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(h);
        return sql;
    };
    const QString before = schema();
    const Addressee::Details office{"株式会社テスト商事", "ﾃｽﾄｼｮｳｼﾞ", {"営業本部", "第一営業部"}, "部長", true,
                                    {{"花子", {}, "様"}}};
    // No company at all, and a second member with a family name of her own, so that a household
    // alone is enough to be kept.
    const Addressee::Details home{{}, {}, {}, {}, false, {{"さくら", {}, {}}, {"美咲", "比嘉", "さん"}}};
    {
        // The scope ends the hold on the file before the last two checks read it over connections
        // of their own.
        const auto db = Database::open(book.path, QString(), Database::Shared);
        QVERIFY(db);
        QVERIFY(Addressee::load(*db).isEmpty()); // a book from before: no table, nothing kept
        QString error;
        QVERIFY2(Addressee::save(*db, {{1, office}, {2, home}}, &error), qPrintable(error));
        QCOMPARE(Addressee::load(*db).value(1), office);
        QCOMPARE(Addressee::load(*db).value(2), home);
        Addressee::Details three = office;
        three.departments << "第三課";
        // The save would empty record 2 and give record 1 a third department. It is refused as a
        // whole: both records still have their details afterwards, so the removal was not carried
        // out either.
        QVERIFY(!Addressee::save(*db, {{2, Addressee::Details()}, {1, three}}, &error));
        QCOMPARE(Addressee::load(*db).size(), 2);
        // Record 1 is not in the map given, and its details stay. A save thus touches only the
        // records it is handed.
        QVERIFY(Addressee::save(*db, {{2, Addressee::Details()}}, &error)); // emptied: removed
        QCOMPARE(Addressee::load(*db).keys(), QList<qint64>{1});
        // The delete goes straight to the address table, with no call to Addressee, and the
        // details of record 1 must vanish all the same.
        QVERIFY(db->exec("DELETE FROM 個人住所録 WHERE 個人住所録ID = 1"));
        QVERIFY(Addressee::load(*db).isEmpty());
    }
    QCOMPARE(schema(), before);
    QCOMPARE(book.rows().size(), 1);
}

// The guiless main needs no display but still gives the tests an event loop, which the timer and
// the processes rely on.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
