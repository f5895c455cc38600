// Old Jet address books brought over: the conversion itself, the start-up that offers it, and
// `nurabe convert`. The Jet files are the shared fixtures beside the project, never copied in.
#include "GuiFixture.h"
#include "Skip.h"

#include "cli/Command.h"
#include "cli/ExitCode.h"
#include "legacy/JetHeader.h"
#include "legacy/JetReader.h"
#include "legacy/LegacyConverter.h"
#include "startup/NURABEMA.h"
#include "store/BookCopy.h"
#include "store/BookMessages.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtEndian>
#include <QtTest>
#include <unistd.h>

namespace {

// Builds an absolute path from NURABE_SOURCE_DIR without checking that the file is there.
// initTestCase looks for one of the fixtures before the other tests run.
QString fixture(const QString& name)
{
    return QDir(qEnvironmentVariable("NURABE_SOURCE_DIR") + "/../shared/fixtures/jet").absoluteFilePath(name);
}

// A file that cannot be opened gives the same empty array as an empty file. The before-and-after
// comparisons therefore see a vanished file as a change only if the first read had content.
QByteArray bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows of 個人住所録 in every Jet 4 fixture, NULL as "∅".
const Rows& expectedRows()
{
    // Row 1 holds both "" and "∅", so a conversion that turns NULL into an empty string, or the
    // reverse, fails the comparison. Row 2 carries quotes, a comma and a line break inside one
    // field. The rows are in identifier order, as rowsOf sorts them, and the identifier is
    // compared as text.
    static const Rows rows = {
        {"1", "ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田１－１", "taro@example.jp", "03-1234-5678",
         "090-1234-5678", "∅", "", "∅", "①髙﨑～−", "", "∅", "やまだ", "ﾔﾏﾀﾞ"},
        {"2", "ｽｽﾞｷ ﾊﾅｺ", "鈴木 花子", "530-0001", "大阪府大阪市北区梅田\"1,2\"\n改行あり", "∅", "∅", "∅", "∅", "∅",
         "∅", "∅", "∅", "∅", "すずき", "ｽｽﾞｷ"},
        {"3", "ascii only", "plain", "∅", "∅", "∅", "∅", "∅", "∅", "∅", "∅", "∅", "∅", "∅", "∅", "∅"},
    };
    return rows;
}

// Every row of the converted book, NULL as "∅".
Rows rowsOf(const QString& path, const QString& password)
{
    Rows out;
    sqlite3* db = BookCopy::openReadOnly(path, password);
    sqlite3_stmt* st = nullptr;
    // Sorting by the first column fixes the order, so the result can be compared with
    // expectedRows() as a whole list.
    sqlite3_prepare_v2(db, "SELECT * FROM 個人住所録 ORDER BY 1", -1, &st, nullptr);
    // A failed prepare leaves st null and the result empty, which looks the same as a table
    // without rows.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        QStringList r;
        // The byte length is passed along with the text, so a value is taken whole even if it has
        // a zero byte in it. NULL is told by the column type, because its text would otherwise
        // read as an empty string.
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            r << (sqlite3_column_type(st, c) == SQLITE_NULL
                      ? QStringLiteral("∅")
                      : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                          sqlite3_column_bytes(st, c)));
        out << r;
    }
    // The statement goes before the connection: sqlite3_close refuses to close a connection that
    // still has an open statement.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// The shared Jet 4 fixture with one thing in it made wrong, as a damaged or crafted file has it.
QByteArray crafted(const QString& how)
{
    // Damage found by hand-made mutations of the shared fixtures, at the places they hit.
    if (how == "row count and offset" || how.startsWith("catalog zeroed")) {
        // "catalog zeroed, password" ends in "password" and so takes the protected fixture; the
        // other two cases take the plain one.
        QByteArray b = bytes(fixture(how.endsWith("password") ? "jk_V2000_pw.mdb" : "jk_V2000.mdb"));
        if (how == "row count and offset") {
            qToLittleEndian(quint16(0x0400), b.data() + 0x1bf52); // the first row's column count
            qToLittleEndian(quint16(0), b.data() + 0x1bf7e);      // its variable columns' offset
        } else {
            // Page 6, bytes 24576 to 28671, is replaced by as many zeros, so the pages after it
            // keep their offsets and their numbers.
            b.replace(6 * 4096, 4096, QByteArray(4096, '\0'));
        }
        return b;
    }
    QByteArray b = bytes(fixture("jk_V2000_nocomp.mdb"));
    constexpr int page = 4096;
    // Offsets such as page start + 45 are odd. The qFromLittleEndian and qToLittleEndian calls
    // accept unaligned addresses and give the same result on a machine of either byte order.
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    auto put16 = [&](qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); };
    auto put32 = [&](qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    // The address table's definition (16 columns, 3 rows) and its one data page.
    qsizetype tdef = -1, data = -1;
    // A page counts as the definition when its first byte is 2, the 16-bit value at 45 is 16 and
    // the 32-bit value at 16 is 3. If several pages matched, the last would be used.
    for (qsizetype p = 0; p < b.size() / page; ++p)
        if (b[p * page] == 2 && u16(p * page + 45) == 16 &&
            qFromLittleEndian<quint32>(b.constData() + p * page + 16) == 3)
            tdef = p;
    // This has to follow the search above: a data page is recognised by first byte 1 and by the
    // number of the defining page at offset 4.
    for (qsizetype p = 0; p < b.size() / page; ++p)
        if (b[p * page] == 1 && qFromLittleEndian<quint32>(b.constData() + p * page + 4) == quint32(tdef))
            data = p;
    // Both searches start from -1, and page 0 is ruled out too, so the offsets computed below
    // never point into the start of the file.
    Q_ASSERT(tdef > 0 && data > 0);
    // The entry at offset 14 holds the first row's place in the page, with flags in its top three
    // bits. The mask drops them: an entry of 0x8F80 gives 0x0F80, so the row starts 3968 bytes
    // into the page.
    const qsizetype firstRow = data * page + (u16(data * page + 14) & 0x1FFF);
    // One damage per call. "lookup flag" sets the top bit of the row entry and keeps the offset
    // bits. "catalog sizes" does two writes joined by a comma, so both belong to the one branch.
    // "head of a book" keeps the first 8 pages, 32768 bytes.
    if (how == "row columns")
        put16(firstRow, 1000); // a row claiming more columns than libmdb cracks
    else if (how == "table columns")
        put16(tdef * page + 45, 1024);
    else if (how == "lookup flag")
        put16(data * page + 14, u16(data * page + 14) | 0x8000);
    else if (how == "rows declared")
        put32(tdef * page + 16, 100); // more rows declared than the pages hold
    else if (how == "catalog columns")
        put16(2 * page + 45, 0xFFFF);
    else if (how == "catalog sizes")
        put32(2 * page + 8, 0x7FFFFFFF), put32(2 * page + 16, 0x7FFFFFFF);
    else if (how == "head of a book")
        b.truncate(8 * page);
    return b;
}

// Plays the user for NURABEMA::Main: questions get the answer set in yesNo, passwords come from
// `typed`, and each message is kept in order so that a test can check what was said and when. A
// fresh Host answers yes and has no password to give.
struct Host : StartupHost {
    QList<Message> messages;
    Message::Answer yesNo = Message::AnsYes;
    QStringList typed; // what the user types into the old book's prompt, in turn
    int promptsShown = 0;
    Message::Answer message(const Message& m) override
    {
        messages << m;
        return m.buttons == Message::YesNo ? yesNo : Message::AnsOk;
    }
    void passwordPrompt(AppState& app) override
    {
        // Counts the prompt and cancels it. startUpConverts checks that the count stays 0 after a
        // conversion, since the password was already given through askPassword.
        ++promptsShown;
        app.PAS_RESULT = AppState::PasCancelled;
    }
    void showMainMenu() override {}
    bool askPassword(const std::function<bool(const QString&)>& accepts, QString* t) override
    {
        // As the prompt does: a wrong password is told and asked again; cancel ends.
        while (!typed.isEmpty()) {
            // Each attempt uses up one entry. With {"x", "パスワード1"} the first is refused and adds
            // one wrong-password message, and the second is accepted and handed back through t. An
            // exhausted list counts as cancelling, so the loop ends even if nothing is accepted.
            const QString next = typed.takeFirst();
            if (next == "<cancel>")
                return false;
            if (accepts(next)) {
                *t = next;
                return true;
            }
            messages << BookMessages::wrongPassword();
        }
        return false;
    }
};

// One start of the program on `book`, with settings of its own; whether the main menu showed.
bool startOnce(const Book& book, Host& host)
{
    // The folder is declared before the settings that live in it, so it is removed only after they
    // are destroyed. Settings and state are new on each call, and nothing carries over from an
    // earlier start except what is in the book's folder.
    QTemporaryDir conf;
    Settings settings(conf.path());
    AppState app;
    return NURABEMA::Main(app, settings, host, book.dir.path() + "/NURABEDB");
}

} // namespace

// Qt Test runs initTestCase first and then each test once per row of the _data function of the
// same name. The tests share the program and quiet limit set in JetReader, which hold for the
// whole process: initTestCase sets the program, and readerIsContained changes both and must put
// them back for the tests after it. Files are made in temporary folders, and the fixtures are only
// read or copied.
class TestLegacy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void headers_data();
    void headers();
    void converts_data();
    void converts();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void craftedFilesAreRefusedOrRight_data();
    void craftedFilesAreRefusedOrRight();
    void readerIsContained_data();
    void readerIsContained();
    void startUpConverts_data();
    void startUpConverts();
    void entryWindowPagesConvertedRecords();
    void commandLine_data();
    void commandLine();
    void commandLineProcess();
    void killedConversionLeavesOldFile();
};

void TestLegacy::initTestCase()
{
    // Set before any test, because the conversions made inside this process read the Jet file
    // through this program. The tests that start `nurabe` as a process do not depend on this
    // setting.
    JetReader::setProgram(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe-jetread");
    if (!QFileInfo::exists(fixture("jk_V2000.mdb")))
        NU_SKIP("the Jet fixtures are not beside the project (../shared/fixtures/jet)");
    Gui::setUpOnce();
}

// For a file that is not Jet the expected version is 0 and the password empty. The RC4 row expects
// the password to be readable from the header even though the pages are encrypted.
void TestLegacy::headers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("jet");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("password");
    QTest::newRow("Jet 4") << "jk_V2000.mdb" << true << 4 << "";
    QTest::newRow("Jet 4, 2003") << "jk_V2003.mdb" << true << 4 << "";
    QTest::newRow("Jet 4, password") << "jk_V2000_pw.mdb" << true << 4 << "パスワード1";
    QTest::newRow("Jet 4, RC4 pages") << "jk_V2000_pw_enc.mdb" << true << 4 << "パスワード1";
    QTest::newRow("Jet 3, CP932") << "jet3_cp932.mdb" << true << 3 << "ﾊﾟｽ12";
    QTest::newRow("text") << "notjet.mdb" << false << 0 << "";
    QTest::newRow("zeros") << "zero.mdb" << false << 0 << "";
}

void TestLegacy::headers()
{
    QFETCH(QString, file);
    QFETCH(bool, jet);
    QFETCH(int, version);
    QFETCH(QString, password);
    const JetHeader h = JetHeader::read(fixture(file));
    QCOMPARE(h.valid, jet);
    QCOMPARE(h.version, version);
    QCOMPARE(h.password, password);
    // Checked both ways, and for invalid headers too: there the empty password matches and "x"
    // does not.
    QVERIFY(h.passwordIs(password));
    QVERIFY(!h.passwordIs(password + "x"));
}

void TestLegacy::converts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("compressed text") << "jk_V2000.mdb"
                                     << "" << int(LegacyConverter::Converted) << false;
    QTest::newRow("uncompressed text") << "jk_V2000_nocomp.mdb"
                                       << "" << int(LegacyConverter::Converted) << false;
    QTest::newRow("Access 2002-2003") << "jk_V2003.mdb"
                                      << "" << int(LegacyConverter::Converted) << false;
    QTest::newRow("password") << "jk_V2000_pw.mdb"
                              << "パスワード1" << int(LegacyConverter::Converted) << true;
    QTest::newRow("RC4 pages") << "jk_V2000_pw_enc.mdb"
                               << "パスワード1" << int(LegacyConverter::Converted) << true;
    // The typed text is the right password without its last character, so a comparison that stops
    // at the shorter length would be caught. The `encrypted` value of the two WrongPassword rows
    // is not looked at, since the test returns before using it.
    QTest::newRow("wrong password") << "jk_V2000_pw.mdb"
                                    << "パスワード" << int(LegacyConverter::WrongPassword) << true;
    QTest::newRow("no password typed") << "jk_V2000_pw_enc.mdb"
                                       << "" << int(LegacyConverter::WrongPassword) << true;
}

void TestLegacy::converts()
{
    QFETCH(QString, file);
    QFETCH(QString, typed);
    QFETCH(int, outcome);
    QFETCH(bool, encrypted);
    QTemporaryDir dir;
    const QString target = dir.path() + "/NDATA.mdb";
    const QByteArray before = bytes(fixture(file));
    LegacyConverter::Report report;
    QString error;
    QCOMPARE(int(LegacyConverter::convert(fixture(file), target, typed, &report, &error)), outcome);
    QCOMPARE(bytes(fixture(file)), before); // the old file is only read
    if (outcome != LegacyConverter::Converted) {
        // A refused conversion must not leave even an empty target behind.
        QVERIFY(!QFileInfo::exists(target));
        return;
    }
    QCOMPARE(report.records, 3);
    QVERIFY(report.unknownTables.isEmpty() && report.unknownColumns.isEmpty());
    // A book converted from a protected file must not have a plain header, and one from an
    // unprotected file must. The password typed for the old file is also the one that opens the
    // new book on the next line.
    QCOMPARE(BookCopy::plainHeader(target), !encrypted);
    QCOMPARE(rowsOf(target, typed), expectedRows());
    QCOMPARE(modeOf(target), 0600u);
    // Hidden files are listed as well, so a temporary file left beside the target, which would
    // have a name starting with a dot, fails the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"NDATA.mdb"});
    // New records are numbered after the largest old identifier.
    auto db = Database::open(target, typed, Database::Shared);
    QVERIFY(db);
    QCOMPARE(sqlite3_exec(db->handle(), "INSERT INTO 個人住所録 DEFAULT VALUES", nullptr, nullptr, nullptr), SQLITE_OK);
    // The old identifiers are 1 to 3, so a row inserted with default values only must get 4.
    QCOMPARE(sqlite3_last_insert_rowid(db->handle()), 4);
}

void TestLegacy::badFilesChangeNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("too short") << "notjet.mdb";
    QTest::newRow("zeros") << "zero.mdb";
    QTest::newRow("truncated Jet") << "trunc.mdb";
}

void TestLegacy::badFilesChangeNothing()
{
    QFETCH(QString, file);
    QVERIFY(!LegacyConverter::convertible(fixture(file)));
    // At start-up no conversion is offered: the ordinary start-up says what it finds.
    Book book;
    // Book has already put a file at this path, and QFile::copy does not overwrite, so without the
    // removal the copy would fail.
    QFile::remove(book.path);
    QVERIFY(QFile::copy(fixture(file), book.path));
    // QFile::copy carries the fixture's permissions over. Setting them to read and write makes
    // sure the start-up reacts to the content and not to a read-only file.
    QFile::setPermissions(book.path, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = bytes(book.path);
    Host host;
    host.yesNo = Message::AnsNo;
    QVERIFY(!startOnce(book, host));
    QVERIFY(!host.messages.isEmpty());
    QVERIFY(host.messages[0].text != BookMessages::oldBookQuestion().text);
    QCOMPARE(bytes(book.path), before);
    QVERIFY(QDir(book.dir.path() + "/Back Up").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestLegacy::craftedFilesAreRefusedOrRight_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("refused"); // otherwise libmdb copes and the rows must be exactly right
    // A refused row must end with an error exit, a message and no new file. A row with false must
    // give exactly the expected rows, so a partly read book passes in neither case.
    QTest::newRow("row columns") << "row columns" << true;
    QTest::newRow("table columns") << "table columns" << true;
    QTest::newRow("lookup flag") << "lookup flag" << false;
    QTest::newRow("rows declared") << "rows declared" << true;
    QTest::newRow("catalog columns") << "catalog columns" << true;
    QTest::newRow("catalog sizes") << "catalog sizes" << false;
    QTest::newRow("head of a book") << "head of a book" << true;
    // Each used to convert as success: the first record with every field empty, or no records.
    QTest::newRow("row count and offset") << "row count and offset" << true;
    QTest::newRow("catalog zeroed") << "catalog zeroed" << true;
    QTest::newRow("catalog zeroed, password") << "catalog zeroed, password" << true;
}

void TestLegacy::craftedFilesAreRefusedOrRight()
{
    QFETCH(QString, how);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString old = dir.path() + "/NDATA.mdb";
    const QByteArray before = crafted(how);
    {
        // The block closes the file, and so writes out its buffer, before the child process opens
        // it.
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(before) == before.size());
    }
    // nurabe convert, as a process.
    QProcess p;
    p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe", {"convert", old, dir.path() + "/new.mdb"});
    QVERIFY(p.waitForFinished(150000));
    const QString said = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode() != 0, refused);
    QCOMPARE(bytes(old), before);
    if (refused) {
        QVERIFY2(said.contains("古い住所録を読めませんでした（") || said.contains("読めません"), qPrintable(said));
        // Where it is known, the damage is named by its table and record.
        if (how == "row count and offset")
            QVERIFY2(said.contains("個人住所録 の 1 件目"), qPrintable(said));
        if (how.startsWith("catalog zeroed"))
            QVERIFY2(said.contains("個人住所録 の表が読めません"), qPrintable(said));
        QVERIFY(!QFileInfo::exists(dir.path() + "/new.mdb"));
    } else {
        // The crafted files that are still converted have no password, so the new book is opened
        // with an empty one.
        QCOMPARE(rowsOf(dir.path() + "/new.mdb", QString()), expectedRows());
    }
    // Start-up: refused with a word and nothing changed, or offered as usual.
    Book book;
    QFile::remove(book.path);
    QVERIFY(QFile::copy(old, book.path));
    Host host;
    // Answering no makes the start end without the menu in both cases: a damaged file is refused,
    // and a readable one is offered and declined. The first message then tells the two apart, and
    // the book must be unchanged either way.
    host.yesNo = Message::AnsNo;
    QVERIFY(!startOnce(book, host));
    QCOMPARE(host.messages.value(0).text.startsWith("古い住所録を読めませんでした（"), refused);
    QCOMPARE(bytes(book.path), before);
}

void TestLegacy::readerIsContained_data()
{
    QTest::addColumn<QString>("script"); // stands in for the reader, as libmdb may end it
    QTest::addColumn<int>("outcome");
    // The scripts end in the ways a reader can: silence, a signal sent to themselves through $$,
    // endless output or a wrong answer. The memory case differs from a plain crash by its message
    // on standard error together with the abort signal. In the endless answer, exec puts cat in
    // the shell's place, so ending the child ends cat itself.
    QTest::newRow("never answers") << "sleep 30" << int(JetReader::TooSlow);
    QTest::newRow("CPU limit") << "kill -XCPU $$" << int(JetReader::TooSlow);
    QTest::newRow("memory limit") << "echo 'GLib: failed to allocate 4294967296 bytes' >&2; kill -ABRT $$"
                                  << int(JetReader::TooLarge);
    QTest::newRow("crash") << "kill -SEGV $$" << int(JetReader::Damaged);
    QTest::newRow("endless answer") << "exec cat /dev/zero" << int(JetReader::TooLarge);
    QTest::newRow("garbage") << "echo garbage" << int(JetReader::Damaged);
    // As libmdb does for minutes on some damaged catalogs: never quiet, never done.
    QTest::newRow("a flood of warnings")
        << "while :; do echo 'Warning: mdb_col_to_string called on unsupported data type 0.' >&2; done"
        << int(JetReader::Damaged);
}

void TestLegacy::readerIsContained()
{
    QFETCH(QString, script);
    QFETCH(int, outcome);
    QTemporaryDir dir;
    const QString fake = dir.path() + "/reader";
    {
        // The script must be closed before it is run, because Linux refuses to execute a file that
        // is still open for writing.
        QFile f(fake);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script.toUtf8() + "\n");
    }
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    JetReader::setProgram(fake);
    JetReader::setQuietLimit(1500);
    const JetReader::Result r = JetReader::read(fixture("jk_V2000.mdb"), "個人住所録");
    // Program and limit are put back before the first check: a failing QCOMPARE returns from the
    // test at once, and the later tests would then read through the fake script.
    JetReader::setProgram(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe-jetread");
    JetReader::setQuietLimit(0);
    QCOMPARE(int(r.outcome), outcome);
    QVERIFY(r.rows.isEmpty());
}

void TestLegacy::startUpConverts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<int>("wrong"); // "パスワードが違います。" shown this often
    QTest::newRow("yes") << "jk_V2000.mdb" << int(Message::AnsYes) << QStringList{} << true << 0;
    QTest::newRow("no") << "jk_V2000.mdb" << int(Message::AnsNo) << QStringList{} << false << 0;
    QTest::newRow("password, wrong then right")
        << "jk_V2000_pw_enc.mdb" << int(Message::AnsYes) << QStringList{"x", "パスワード1"} << true << 1;
    // "パス" is refused and gives the one wrong-password message; the cancel that follows adds none
    // and leaves the old file in place.
    QTest::newRow("password, cancelled") << "jk_V2000_pw.mdb" << int(Message::AnsYes) << QStringList{"パス", "<cancel>"}
                                         << false << 1;
    QTest::newRow("Jet 3, other tables") << "jet3_cp932.mdb" << int(Message::AnsYes) << QStringList{"ﾊﾟｽ12"} << true
                                         << 0;
}

void TestLegacy::startUpConverts()
{
    QFETCH(QString, file);
    QFETCH(int, answer);
    QFETCH(QStringList, typed);
    QFETCH(bool, converted);
    QFETCH(int, wrong);
    Book book;
    QFile::remove(book.path);
    QVERIFY(QFile::copy(fixture(file), book.path));
    QFile::setPermissions(book.path, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray old = bytes(book.path);
    QTemporaryDir conf;
    Settings settings(conf.path());
    AppState app;
    Host host;
    host.yesNo = Message::AnsYes == answer ? Message::AnsYes : Message::AnsNo;
    host.typed = typed;
    const bool menu = NURABEMA::Main(app, settings, host, book.dir.path() + "/NURABEDB");
    // The backup has to be finished before the files are examined, or the checks below could look
    // at the folder halfway through.
    QVERIFY(backupFinished());
    QCOMPARE(menu, converted);
    QCOMPARE(host.messages.value(0).text, BookMessages::oldBookQuestion().text);
    QCOMPARE(int(std::count_if(host.messages.begin(), host.messages.end(),
                               [](const Message& m) { return m.text == BookMessages::wrongPassword().text; })),
             wrong);
    if (!converted) {
        QCOMPARE(bytes(book.path), old); // nothing changed on disk
        // Only the answer no is followed by a check of the closing message. A cancelled password
        // also leaves the file as it was, but its last message is not compared.
        if (answer == Message::AnsNo)
            QCOMPARE(host.messages.last().text, BookMessages::oldBookKept().text);
        return;
    }
    const QString kept = book.dir.path() + "/Back Up/NDATA-jet.mdb";
    QCOMPARE(bytes(kept), old); // the old file, byte for byte
    // The last typed entry is the one that was accepted. Where nothing was typed the index is -1,
    // and value() then gives an empty string, which stands for a book without a password.
    const QString password = typed.value(typed.size() - 1);
    QCOMPARE(app.DB_PAS, password);
    QCOMPARE(host.promptsShown, 0); // the password is not asked for twice
    const bool jet3 = file.startsWith("jet3");
    QCOMPARE(rowsOf(book.path, password), jet3 ? Rows{} : expectedRows());
    // Message 0 is the question and the wrong-password messages come next, so the report stands at
    // 1 + wrong: index 1 for a plain yes, index 2 after one wrong try.
    const Message done = host.messages[1 + wrong];
    QVERIFY2(done.text.startsWith(QStringLiteral("変換しました。%1 件の住所を移しました。").arg(jet3 ? 0 : 3)),
             qPrintable(done.text));
    if (jet3)
        QVERIFY(done.text.contains("Table1") && done.text.contains("Table4"));
    // The new book opens in the stock shell with PRAGMA key alone, or nothing when it has no password.
    QProcess shell;
    shell.start("sqlcipher", {book.path});
    // The key has to be given before the first statement that reads the book, because SQLCipher
    // needs it to decrypt the first page. Closing the input afterwards lets the shell reach the
    // end and exit.
    shell.write((password.isEmpty() ? QString() : "PRAGMA key = '" + password + "';\n").toUtf8() +
                "SELECT count(*) FROM 個人住所録;\n");
    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(shell.readAllStandardOutput().trimmed(), QByteArray(jet3 ? "0" : "3"));
    // A later start sees its own book: no question, no conversion, and the kept file stays.
    Database::dropIdle();
    AppState again;
    Host next;
    next.typed = {password};
    // The second start uses the same settings folder but a new AppState, so it knows about the
    // password only through this value and the book itself. What Main returns is not checked,
    // since Host cancels a passwordPrompt; the messages and the kept file are what count.
    settings.save("NURABEDB_ME", "Startup", "DPAS_FLG", password.isEmpty() ? "ERROR" : "1");
    NURABEMA::Main(again, settings, next, book.dir.path() + "/NURABEDB");
    QVERIFY(backupFinished());
    for (const Message& m : next.messages)
        QVERIFY(m.text != BookMessages::oldBookQuestion().text);
    QCOMPARE(bytes(kept), old);
}

void TestLegacy::entryWindowPagesConvertedRecords()
{
    Gui gui;
    // Gui brings a book of its own, and convert fails on a target that already exists, as the
    // "target exists" row of commandLine shows.
    QFile::remove(gui.book.path);
    QString error;
    LegacyConverter::Report report;
    QCOMPARE(LegacyConverter::convert(fixture("jk_V2000_pw.mdb"), gui.book.path, "パスワード1", &report, &error),
             LegacyConverter::Converted);
    gui.app.DB_PAS = "パスワード1";
    Form* w = gui.open("J_TOURO");
    QVERIFY(w);
    QStringList seen;
    // Four readings for three records: the button is pressed after each, and the press on the last
    // record must stay there, so "3:plain" appears twice.
    for (int i = 0; i < 4; ++i) {
        seen << child<QLabel>(w, "Label2_0")->text() + ":" + child<QLineEdit>(w, "Text1_1")->text();
        QTest::mouseClick(child<QAbstractButton>(w, "Command5"), Qt::LeftButton); // 次
    }
    QCOMPARE(seen, QStringList({"1:山田 太郎", "2:鈴木 花子", "3:plain", "3:plain"}));
    QCOMPARE(child<QLineEdit>(w, "Text1_3")->text(), QString()); // a NULL shows empty
}

void TestLegacy::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password"); // given on a descriptor
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    // "NEW" and "EXISTING" are placeholders, because the temporary folder exists only once the
    // test itself runs. An empty `out` means that nothing at all may be printed on standard
    // output.
    QTest::newRow("converts") << QStringList{"convert", fixture("jk_V2000.mdb"), "NEW"} << "" << ExitCode::Done
                              << "変換しました。3 件の住所を移しました。";
    QTest::newRow("with password") << QStringList{"convert", fixture("jk_V2000_pw.mdb"), "NEW"} << "パスワード1"
                                   << ExitCode::Done << "変換しました。3 件の住所を移しました。";
    QTest::newRow("wrong password") << QStringList{"convert", fixture("jk_V2000_pw.mdb"), "NEW"} << "違う"
                                    << ExitCode::Failed << "";
    QTest::newRow("not Jet") << QStringList{"convert", fixture("zero.mdb"), "NEW"} << "" << ExitCode::Failed << "";
    QTest::newRow("target exists") << QStringList{"convert", fixture("jk_V2000.mdb"), "EXISTING"} << ""
                                   << ExitCode::Failed << "";
    QTest::newRow("one file only") << QStringList{"convert", fixture("jk_V2000.mdb")} << "" << ExitCode::Usage << "";
    QTest::newRow("unknown option") << QStringList{"convert", "--frobnicate"} << "" << ExitCode::Usage << "";
    QTest::newRow("help") << QStringList{"convert", "--help"} << "" << ExitCode::Done << "使い方: nurabe convert";
    QTest::newRow("no command") << QStringList{} << "" << ExitCode::Usage << "";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << "" << ExitCode::Usage << "";
}

void TestLegacy::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(int, exit);
    QFETCH(QString, out);
    QTemporaryDir dir;
    // The anchors limit the replacement to an argument that is exactly the placeholder, so a
    // fixture path containing the same letters is left alone.
    args.replaceInStrings(QRegularExpression("^NEW$"), dir.path() + "/new.mdb");
    args.replaceInStrings(QRegularExpression("^EXISTING$"), dir.path() + "/existing.mdb");
    QFile(dir.path() + "/existing.mdb").open(QIODevice::WriteOnly);
    int fds[2];
    QVERIFY(::pipe(fds) == 0);
    const QByteArray pw = password.toUtf8() + '\n';
    // The password is written and the write end closed before the command runs in this same
    // thread. The line is short enough for the pipe's buffer, and the closed end lets a reader
    // come to the end of input instead of waiting.
    QCOMPARE(::write(fds[1], pw.constData(), size_t(pw.size())), ssize_t(pw.size()));
    ::close(fds[1]);
    QBuffer in, o, e;
    in.open(QIODevice::ReadOnly);
    o.open(QIODevice::WriteOnly);
    e.open(QIODevice::WriteOnly);
    Io io{in, o, e, fds[0]};
    QCOMPARE(Command::main(args, io), exit);
    ::close(fds[0]);
    const QString printed = QString::fromUtf8(o.data());
    QVERIFY2(out.isEmpty() ? printed.isEmpty() : printed.startsWith(out), qPrintable(printed));
    // Standard error must be empty exactly when the command succeeds, so each failing row also has
    // to say something there.
    QCOMPARE(e.data().isEmpty(), exit == ExitCode::Done);
    // Every string contains the empty string, so for a row without a password a control character
    // that is not expected in the output is searched for instead.
    QVERIFY(!printed.contains(password.isEmpty() ? QStringLiteral("\x01") : password));
    if (exit == ExitCode::Done && args.size() == 3)
        QCOMPARE(rowsOf(dir.path() + "/new.mdb", password), expectedRows());
    else if (args.size() == 3 && args[2].endsWith("new.mdb"))
        QVERIFY(!QFileInfo::exists(dir.path() + "/new.mdb"));
}

void TestLegacy::commandLineProcess()
{
    // The real tool, Japanese paths and the password on a descriptor of a pipe.
    QTemporaryDir dir;
    const QString old = dir.path() + "/古い住所録.mdb";
    QVERIFY(QFile::copy(fixture("jk_V2000_pw.mdb"), old));
    QProcess p;
    p.setProgram(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe");
    // Descriptor 0 is the child's standard input, which QProcess connects to a pipe, so the line
    // written below is what the tool reads as the password.
    p.setArguments({"convert", "--password-fd", "0", old, dir.path() + "/新しい住所録.mdb"});
    p.start();
    p.write("パスワード1\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).startsWith("変換しました。3 件の住所を移しました。"));
    QCOMPARE(rowsOf(dir.path() + "/新しい住所録.mdb", "パスワード1"), expectedRows());
}

void TestLegacy::killedConversionLeavesOldFile()
{
    QTemporaryDir dir;
    const QString old = dir.path() + "/NDATA.mdb";
    QVERIFY(QFile::copy(fixture("jk_V2003.mdb"), old));
    const QByteArray before = bytes(old);
    const QString target = dir.path() + "/new.mdb";
    for (int i = 0; i < 20; ++i) {
        // The target of the previous round has to go, or the next conversion would be refused
        // before it had done any work.
        QFile::remove(target);
        QProcess p;
        p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe", {"convert", old, target});
        QVERIFY(p.waitForStarted());
        // A random wait from 0 to 19999 microseconds lets the 20 rounds hit different points of
        // the conversion. On Linux kill() sends SIGKILL, which the tool cannot catch, so it gets
        // no chance to clean up.
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        p.kill();
        p.waitForFinished();
        QCOMPARE(bytes(old), before);
        // The new file is whole or not there; at most a temporary file beside it.
        if (QFileInfo::exists(target))
            QCOMPARE(rowsOf(target, QString()), expectedRows());
        // Temporary files of killed rounds may add up in the folder, so they are accepted by the
        // start of their name and not counted. They begin with a dot and are listed only with
        // QDir::Hidden.
        for (const QString& n : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(n == "NDATA.mdb" || n == "new.mdb" || n.startsWith(".new.mdb.conv-"), qPrintable(n));
    }
}

// Unlike a guiless main, this one creates the application object that the entry window test needs
// for its widgets.
QTEST_MAIN(TestLegacy)
#include "tst_legacy.moc"
