// The command-line programs as scripts meet them: a mistake is a usage error that says what was
// wrong, and nothing is made or left behind by one.
#include "Fixture.h"
#include "Skip.h"

#include "store/Addressee.h"
#include "store/Database.h"
#include "store/PrintMarks.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fields stand in the order in which run fills them, by position: exit code, standard error,
// standard output. Moving one would swap the two texts without a word from the compiler.
struct Ran {
    int code = -1;
    QString err;
    QString out;
};

// Runs a program from NURABE_APP_DIR with in as its whole standard input, and keeps its two
// outputs apart, so a test can say on which of them a message belongs. The wait is 60 seconds at
// most.
Ran run(const QString& program, const QStringList& args, const QString& in = {})
{
    QProcess p;
    // A file named without a folder, such as the x.pdf of some rows below, would land in the
    // temporary folder and not in the source tree.
    p.setWorkingDirectory(QDir::tempPath());
    p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/" + program, args);
    p.write(in.toUtf8());
    // Ends the input, so a program that reads to its end does not wait for more.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()), QString::fromUtf8(p.readAllStandardOutput())};
}

} // namespace

// Qt Test calls the slot named X_data first and then X once for each of its rows. Every test makes
// the book it needs, so none depends on another having run. The programs come from NURABE_APP_DIR
// and the sample lists from NURABE_SOURCE_DIR, and both must be set.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void mistakesSaid_data();
    void mistakesSaid();
    void newBookNeverNamedAfterAnOption();
    void notRegularFilesRefused_data();
    void notRegularFilesRefused();
    void helpReadsWell();
    void unreadableBookSaid_data();
    void unreadableBookSaid();
    void importOnAFullDiskSaysSo();
    void noQtWarningUnderCron();
    void versionOfEveryProgram();
    void addresseeSetByScript();
    void findByAnyPart_data();
    void findByAnyPart();
    void postcardListsBothWays_data();
    void postcardListsBothWays();
    void postcardListsForPrinting_data();
    void printingServiceListsRead();
    void csvCarriesTheDetails_data();
    void csvCarriesTheDetails();
    void outlookBusinessColumnsRead();
    void householdsAcrossLists_data();
    void printedPageIsThePaper_data();
    void printedPageIsThePaper();
    void householdsAcrossLists();
    void postcardListsForPrinting();
};

// Code 2 is a mistake in the command line, 1 a book or record that cannot be used, 6 a wrong
// password; 0 with a message is a run that went through but had something to say. The message is
// looked for as a part of standard error, so a row needs only the words that matter.
void TestCommandLine::mistakesSaid_data()
{
    QTest::addColumn<QString>("file");     // what --book names: "book", "locked" (another password), "text" or "jet"
    QTest::addColumn<QStringList>("args"); // after "--book FILE"
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    // A word and a negative number get the same message: the descriptor has to be a whole number
    // from 0 up.
    QTest::newRow("a password descriptor that is no number")
        << "book" << QStringList{"duplicates", "--password-fd", "abc"} << 2 << "--password-fd には 0 以上の整数";
    QTest::newRow("a negative descriptor")
        << "book" << QStringList{"check", "--password-fd", "-3"} << 2 << "--password-fd には 0 以上の整数";
    QTest::newRow("an unknown option, in Qt's words in Japanese")
        << "book" << QStringList{"duplicates", "--bogus"} << 2 << "未知のオプション";
    // A value outside an option's list is named with the list, before the book is opened.
    QTest::newRow("a kind that is not one") << "book" << QStringList{"print", "--kind", "card", "--pdf", "x.pdf"} << 2
                                            << "--kind に card は使えません（postcard、envelope3、";
    QTest::newRow("an honorific that is not one")
        << "book" << QStringList{"print", "--honorific", "さま", "--pdf", "x.pdf"} << 2 << "御中、殿、先生、none）";
    QTest::newRow("an order that is not one") << "book" << QStringList{"export", "--order", "name", "-"} << 2
                                              << "--order に name は使えません（reading、id、postal）";
    QTest::newRow("a format that is not one")
        << "book" << QStringList{"export", "--format", "vcf", "-"} << 2 << "--format に vcf は使えません（vcard3、";
    QTest::newRow("a command not known") << "book" << QStringList{"dupes"} << 2 << "不明なコマンドです: dupes";
    // A PDF and a printer are two ways of saying where to print, and naming neither is as much a
    // mistake as naming a printer of no name.
    QTest::newRow("print with no PDF named")
        << "book" << QStringList{"print"} << 2 << "--printer で指定してください（どちらか一つ）";
    // An empty name was taken for a PDF file called "" (「 に書けませんでした。」).
    QTest::newRow("print to a printer of no name")
        << "book" << QStringList{"print", "--printer", ""} << 2 << "--printer にプリンターの名前が指定されていません";
    QTest::newRow("sync with no user") << "book" << QStringList{"sync", "--url", "https://dav.example/"} << 2
                                       << "--user で指定してください";
    // These two fail with 1, not 2: the command line is right and it is the file that cannot be
    // used. For an old Windows book the message points to the command that converts it.
    QTest::newRow("not a book") << "text" << QStringList{"duplicates"} << 1 << "住所録のファイルではありません";
    QTest::newRow("an old Windows book") << "jet" << QStringList{"duplicates"} << 1 << "nurabe convert";
    QTest::newRow("addressee with no ID") << "book" << QStringList{"addressee"} << 2 << "--id で指定してください";
    // The book of mistakesSaid holds one record, so ID 1 is there and 9 is not.
    QTest::newRow("addressee of no record")
        << "book" << QStringList{"addressee", "--id", "9"} << 1 << "ID 9 の住所はありません";
    QTest::newRow("three departments") << "book" << QStringList{"addressee", "--id",         "1", "--department",
                                                                "a",         "--department", "b", "--department",
                                                                "c"}
                                       << 2 << "--department は 2 行までです";
    // The given name stands before the first comma, and here nothing does; a family name alone
    // makes no member.
    QTest::newRow("a member without a given name")
        << "book" << QStringList{"addressee", "--id", "1", "--member", ",比嘉"} << 2 << "--member は 名[,姓[,敬称]]";
    QTest::newRow("an address that is neither")
        << "book" << QStringList{"addressee", "--id", "1", "--address", "office"} << 2
        << "--address に office は使えません（company、home）";
    // A code of its own, so that a script can ask again.
    QTest::newRow("a wrong password") << "locked" << QStringList{"duplicates", "--password-fd", "0"} << 6
                                      << "パスワードが違います";
    // 15 typed into the change window were kept as their first 14: the 15 open the book, and say so.
    QTest::newRow("a password past 14 characters")
        << "long" << QStringList{"duplicates", "--password-fd", "0"} << 0 << "先頭１４文字です";
}

void TestCommandLine::mistakesSaid()
{
    QFETCH(QString, file);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, said);
    // "locked" has a password other than the one sent below, "long" one of exactly 14 characters;
    // the rest have none.
    Book book(Rows{{"ｱ", "青木"}}, file == "locked" ? "kagi" : file == "long" ? "abcdefghijklmn" : "");
    QString path = book.path;
    if (file == "text") {
        path = book.dir.path() + "/notes.mdb";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("買い物：牛乳、卵\n");
    } else if (file == "jet") {
        // The head of an old Windows book is what tells it apart.
        path = book.dir.path() + "/old.mdb";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray head(4096, '\0');
        // Written over 15 of the zero bytes, from the fifth on, so the head stays 4096 bytes long.
        head.replace(4, 15, "Standard Jet DB");
        f.write(head);
    }
    QStringList all = args;
    // The command stays first: duplicates --password-fd 0 becomes duplicates --book FILE
    // --password-fd 0. The path goes in at 2, counted after --book has taken 1.
    all.insert(1, "--book");
    all.insert(2, path);
    // Descriptor 0 is the standard input, so this line is the password. For "long" it is the
    // book's 14 characters and one more; for "locked" it is simply wrong. The rows that name no
    // such descriptor are sent it as well.
    const Ran r = run("nurabe", all, file == "long" ? "abcdefghijklmno\n" : "secret\n");
    QVERIFY2(r.code == code, qPrintable(r.err));
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    // Nothing left beside a file that was never opened as a book.
    if (file == "text" || file == "jet")
        QVERIFY(!QFileInfo::exists(path + ".lock"));
}

// Checks the layout of the help and not only its words: where the descriptions begin, that a
// status keeps to one line, and that a format's name is never cut in two.
void TestCommandLine::helpReadsWell()
{
    // The commands' descriptions in one column; every exit status on a line of its own, 4 naming
    // both of what it means.
    const Ran help = run("nurabe", {"--help"});
    QCOMPARE(help.code, 0);
    const QStringList lines = help.out.split('\n');
    // The list of commands runs from its heading to the next empty line, and the check after it
    // wants at least five commands in between.
    const qsizetype from = lines.indexOf("コマンド:"), to = lines.indexOf(QString(), from);
    QVERIFY(from >= 0 && to > from + 5);
    QSet<qsizetype> columns;
    // The match covers two blanks, the command and the blanks up to its description, so its length
    // is the column where the description begins. One value in the set means that all of them line
    // up. A line of another shape adds 0 and shows as a second value.
    for (qsizetype i = from + 1; i < to; ++i)
        columns << QRegularExpression("^  \\S+ +").match(lines[i]).capturedLength();
    QCOMPARE(columns.size(), 1);
    // [^\n]* cannot pass a line break, so both meanings must stand on the line of status 4 itself.
    QVERIFY2(help.out.contains(QRegularExpression("\n  4  [^\n]*収まらない[^\n]*郵便番号")), qPrintable(help.out));
    // No format's name broken across lines of the export's options.
    const Ran exportHelp = run("nurabe", {"export", "--help"});
    // A help text wrapped at a hyphen would leave "csv-" on one line and "atena" on the next, and
    // the whole name would no longer be found.
    for (const char* format : {"csv-atena", "csv-kansei", "csv-nenga", "csv-designkit", "csv-kitamura"})
        QVERIFY2(exportHelp.out.contains(format), qPrintable(exportHelp.out));
}

void TestCommandLine::unreadableBookSaid_data()
{
    QTest::addColumn<unsigned>("folderMode");
    QTest::addColumn<unsigned>("bookMode");
    // Others may enter the folder (0755) but not read the file (0600), so it is opening the book
    // itself that fails.
    QTest::newRow("the book not the user's to read") << 0755u << 0600u;
    // A book behind a folder the user may not enter is there all the same: not "not found".
    QTest::newRow("the book behind a folder not the user's") << 0700u << 0644u;
}

// Both rows must end in the same message with the book's path, whether the file or the folder
// around it stops the reader.
void TestCommandLine::unreadableBookSaid()
{
    QFETCH(unsigned, folderMode);
    QFETCH(unsigned, bookMode);
    // Permissions do not stop root: nurabe runs as another user.
    if (::geteuid() != 0)
        NU_SKIP("needs root to run nurabe as another user");
    Book book(Rows{{"ｱ", "青木"}});
    ::chmod(QFile::encodeName(book.dir.path()).constData(), folderMode);
    ::chmod(QFile::encodeName(book.path).constData(), bookMode);
    QProcess p;
    p.setWorkingDirectory(QDir::tempPath());
    // setpriv is the program started here, not one of ours, so run does not serve. It takes an
    // unprivileged user and group and drops root's further groups, then starts nurabe; "-" sends
    // the export to the standard output, so no file is needed that this user could write.
    p.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                        qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe", "export", "--book", book.path, "-"});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1);
    // The message is checked besides the code, since setpriv can fail on its own account too.
    QVERIFY2(err.contains("住所録を読めません（権限がありません）: " + book.path), qPrintable(err));
}

void TestCommandLine::notRegularFilesRefused_data()
{
    // "FIFO" stands for a named pipe nobody writes to: opened for reading, it waits for ever.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");
    QTest::newRow("an old book to convert")
        << QStringList{"convert", "FIFO", "NEW"} << "は普通のファイルではありません";
    QTest::newRow("a file to import") << QStringList{"import", "--book", "BOOK", "FIFO"}
                                      << "は普通のファイルではありません";
    QTest::newRow("the book") << QStringList{"duplicates", "--book", "FIFO"} << "普通のファイルではありません";
    // A file that is not there has to be told apart from one of the wrong kind, with its path in
    // the message.
    QTest::newRow("an old book that is not there")
        << QStringList{"convert", "/nonexistent/NDATA.mdb", "NEW"} << "/nonexistent/NDATA.mdb が見つかりません";
}

// Puts real paths in place of the words FIFO, BOOK and NEW, and runs the command against the
// clock. Each must be refused with 1, and convert must not have made its new book by then.
void TestCommandLine::notRegularFilesRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    Book book(Rows{{"ｱ", "青木"}});
    const QString fifo = book.dir.path() + "/x.fifo";
    QCOMPARE(QProcess::execute("mkfifo", {fifo}), 0);
    // The pattern covers the whole argument, so a path or an option that merely contains the word
    // stays as it is.
    args.replaceInStrings(QRegularExpression("^FIFO$"), fifo);
    args.replaceInStrings(QRegularExpression("^BOOK$"), book.path);
    args.replaceInStrings(QRegularExpression("^NEW$"), book.dir.path() + "/new.mdb");
    QElapsedTimer t;
    t.start();
    const Ran r = run("nurabe", args);
    // run gives up after 60 seconds, so a program stuck on the pipe passes this limit of 30 and
    // fails here with a reason.
    QVERIFY2(t.elapsed() < 30000, "waited on the pipe");
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(book.dir.path() + "/new.mdb"));
}

// Fills a file system of 1 MiB to the brim, with an empty book already on it, and imports far more
// than could fit. The import has to be all or nothing: exit code 1, the cause named, and a book
// with no rows.
void TestCommandLine::importOnAFullDiskSaysSo()
{
    // The book on a real small file system with no room left: the import adds nothing, and says
    // why (it used to say only that it could not).
    QTemporaryDir dir;
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", dir.path()});
    if (!mount.waitForFinished() || mount.exitCode() != 0)
        NU_SKIP("no small file system can be mounted here (it needs root)");
    // A QVERIFY that fails returns from the test at once, so the unmounting is left to a
    // destructor. Declared after dir, it runs before dir removes its folder; what is declared
    // after it, the filler among them, is closed by then and does not keep the file system busy.
    struct Unmount {
        QString at;
        ~Unmount() { QProcess::execute("umount", {at}); }
    } unmount{dir.path()};
    Book book;
    book.path = dir.path() + "/NDATA.mdb";
    QString err;
    // The book is made while there is still room; with the disk already full, making it would fail
    // and the import would never be tried.
    QVERIFY(Table::createEmpty(book.path, &err));
    QFile filler(dir.path() + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly));
    // QFile buffers what it is given, so flush is what brings a full disk to light; write alone
    // could go on reporting success for a while. 1 MiB holds at most 16 of these pieces.
    while (filler.write(QByteArray(64 * 1024, 'x')) > 0 && filler.flush()) {
    }
    filler.close();
    // The cards lie in the ordinary temporary folder, not on the full file system.
    QTemporaryFile cards;
    QVERIFY(cards.open());
    // A name of 100 kanji takes 300 bytes in UTF-8, so 3000 cards carry some 900,000 bytes in
    // their names alone, more than any slack left in the new book's file. There are 500 different
    // names, each used six times.
    for (int i = 0; i < 3000; ++i)
        cards.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:%1\r\nEND:VCARD\r\n")
                        .arg(QString(100, QChar(0x4E00 + i % 500)))
                        .toUtf8());
    cards.close();
    const Ran r = run("nurabe", {"import", "--book", book.path, cards.fileName()});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("ディスクの空き容量が足りません") && r.err.contains("住所録は元のままです"),
             qPrintable(r.err));
    // Frees some room before the book is opened again to be read.
    QFile::remove(filler.fileName());
    QCOMPARE(book.rows().size(), 0);
}

// The program takes the name of the book to make, so an option could be mistaken for one. --help
// must answer and end with 0, an unknown option must end with 2, and the folder it ran in must
// still be empty, hidden files included.
void TestCommandLine::newBookNeverNamedAfterAnOption()
{
    QTemporaryDir dir;
    QProcess p;
    // A folder of its own instead of the one run uses, where other programs leave files that would
    // spoil the count.
    p.setWorkingDirectory(dir.path());
    p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe-newdb", {"--help"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().contains("nurabe-newdb"));
    p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe-newdb", {"--force"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

void TestCommandLine::noQtWarningUnderCron()
{
    // cron gives no XDG_RUNTIME_DIR; printing starts Qt's GUI side without a display.
    Book book(Rows{{"ｱｵｷ", "青木", "100-0001", "東京都千代田区千代田1-1"}});
    QProcess p;
    // The environment of the test run may name a platform or a display, which would hide what
    // cron's bare one brings out. All three variables are taken away from a copy, and the child
    // gets that copy.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe",
            {"print", "--book", book.path, "--kind", "postcard", "--pdf", book.dir.path() + "/cards.pdf"});
    QVERIFY(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(!err.contains("XDG_RUNTIME_DIR") && !err.contains("QStandardPaths"), err.constData());
    // Silence is worth something only if the work was done, so the PDF has to be there and hold
    // something.
    QVERIFY(QFileInfo(book.dir.path() + "/cards.pdf").size() > 0);
}

// The window programs have to answer before Qt looks for a display: a QApplication that finds no
// platform to run on ends the program, and the exit code would not be 0.
void TestCommandLine::versionOfEveryProgram()
{
    // Without a display, as a package manager or a script asks.
    for (const char* program : {"NURABEDB", "NURABERP.exe", "nurabe", "nurabe-newdb"}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::tempPath());
        p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/" + program, {"--version"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(p.readAllStandardOutput().contains("ぬ：住所録）2.01"), program);
    }
}

void TestCommandLine::addresseeSetByScript()
{
    // Set field by field, kept between runs, shown as set; a household given anew replaces the
    // one before; --clear forgets all of it. The record's own fields are never touched.
    Book book(Rows{{"ﾀﾅｶ ｲﾁﾛｳ", "田中 一郎", "100-0005", "東京都千代田区丸の内1-1-1"}});
    // The part shared by every call below. With nothing added it changes nothing and prints what
    // is kept.
    const QStringList at{"addressee", "--book", book.path, "--id", "1"};
    Ran r = run("nurabe", at + QStringList{"--company", "株式会社テスト商事", "--department", "営業本部",
                                           "--department", "第一営業部", "--title", "部長", "--address", "company"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    r = run("nurabe", at + QStringList{"--member", "花子", "--member", "美咲,比嘉,さん"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    r = run("nurabe", at);
    // Each line is a label, a tab and the value. A member is written given, family, honorific, and
    // the empty ones keep their commas, so 花子 alone becomes "花子,,".
    QCOMPARE(r.out, QString("会社名\t株式会社テスト商事\n部署\t営業本部\n部署\t第一営業部\n役職\t部長\n住所\t会社\n"
                            "連名\t花子,,\n連名\t美咲,比嘉,さん\n"));
    r = run("nurabe", at + QStringList{"--member", "さくら"});
    // One --member replaces the whole household and is not added to it: both members set before
    // are gone.
    QVERIFY(r.out.endsWith("連名\tさくら,,\n") && !r.out.contains("美咲"));
    r = run("nurabe", at + QStringList{"--clear"});
    // With no company left the address falls back to the home, the one line still shown.
    QCOMPARE(r.out, QString("住所\t自宅\n"));
    // mid(1, 4) leaves out the ID and takes the four fields the book was made with.
    QCOMPARE(book.rows().value(0).mid(1, 4),
             (QStringList{"ﾀﾅｶ ｲﾁﾛｳ", "田中 一郎", "100-0005", "東京都千代田区丸の内1-1-1"}));
}

void TestCommandLine::findByAnyPart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");
    // As people remember and type it, not as the book happens to hold it.
    QTest::newRow("reading in hiragana") << "やまだ" << QStringList{"1"};
    QTest::newRow("reading in katakana") << "スズキ" << QStringList{"2"};
    QTest::newRow("name without its blank") << "山田太郎" << QStringList{"1"};
    // The record says 池尻一丁目二番三号, so kanji numerals with 丁目 and 番 have to count as the digits and
    // dashes that are typed.
    QTest::newRow("address in digits") << "池尻1-2" << QStringList{"1"};
    QTest::newRow("address in full width") << "梅田１－１" << QStringList{"2"};
    // Digits are compared without what stands between them: 03-1234-5678 is found by 0312345678,
    // and 090-1111-2222 by "090 1111".
    QTest::newRow("telephone without dashes") << "0312345678" << QStringList{"1"};
    QTest::newRow("part of a mobile") << "090 1111" << QStringList{"2"};
    QTest::newRow("e-mail in any case") << "hanako.suzuki@example" << QStringList{"2"};
    QTest::newRow("Latin name in any case") << "smith" << QStringList{"3"};
    // Were the 9 alone compared with the telephone numbers, it would find the 090 of record 2; a
    // text with a word in it must not be cut down to its digits.
    QTest::newRow("a town's digit is no telephone") << "池尻9" << QStringList{};
    QTest::newRow("nobody") << "佐藤" << QStringList{};
}

// Runs every search over the same three records and compares the IDs found, in their order.
void TestCommandLine::findByAnyPart()
{
    QFETCH(QString, text);
    QFETCH(QStringList, ids);
    Book book(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "154-0001", "東京都世田谷区池尻一丁目二番三号", "taro@example.jp",
                    "03-1234-5678"},
                   {"ｽｽﾞｷ ﾊﾅｺ", "鈴木 花子", "530-0001", "大阪府大阪市北区梅田1-1-1", "Hanako.Suzuki@Example.com",
                    "", "090-1111-2222"},
                   {"", "John Smith", "", "", "", "", "", "", "+1 404 555 1212"}});
    const Ran r = run("nurabe", {"find", "--book", book.path, text});
    // Finding nobody has a code of its own, 3, so a script can tell it from a failure.
    QCOMPARE(r.code, ids.isEmpty() ? 3 : 0);
    QStringList found;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
        found << line.section('\t', 0, 0);
    QCOMPARE(found, ids);
    // Record 1 stands for the shape of the whole line: ID, name and address as the book holds
    // them, not as they were typed.
    if (ids == QStringList{"1"})
        QCOMPARE(r.out, QStringLiteral("1\t山田 太郎\t東京都世田谷区池尻一丁目二番三号\n"));
    else if (ids.isEmpty())
        QVERIFY(r.err.contains(text));
}

namespace {

// What the book holds of each record: its fields, its company and household, and its marks.
struct Held {
    // The three lists run side by side: entry i of each belongs to the same record. The rows are
    // kept without the ID, so field 0 is the reading, 1 the name, 2 the postal code and 3 the
    // address.
    QList<QStringList> rows;
    QList<Addressee::Details> details;
    QList<PrintMarks::Mark> marks;
};

// Reads the book's rows and looks up details and marks by each row's ID; a record with none gets
// empty ones, so the lists stay equally long. The ID is dropped because the tests compare records
// of different books by position.
Held held(const Book& book)
{
    Held h;
    // Shared, because book.rows() reads the same book while db is still open.
    const auto db = Database::open(book.path, book.password, Database::Shared);
    const auto details = Addressee::load(*db);
    const auto marks = PrintMarks::load(*db);
    for (const QStringList& r : book.rows()) {
        h.rows << r.mid(1);
        h.details << details.value(r.value(0).toLongLong());
        h.marks << marks.value(r.value(0).toLongLong());
    }
    return h;
}

} // namespace

void TestCommandLine::postcardListsBothWays_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QStringList>("expected"); // per record: 氏名|郵便番号|住所|company|departments|title|at
                                               // company|household|honorific|sent|received|mourning
    const QString season = QString::number(PrintMarks::season(QDate::currentDate()));
    QTest::newRow("宛名職人")
        << "atena.csv"
        << "csv-atena"
        << "宛名職人 CSV"
        << QStringList{
               "山田 太郎|100-0001|東京都千代田区千代田1-1 千代田ハイツ101|||||花子:様,美咲:ちゃん,佐藤 健:様|様|0|0|0",
               "田中 一郎|100-0005|東京都千代田区丸の内1-9-1 "
               "グラントウキョウノースタワー|株式会社テスト商事|営業本部/第一営業部|部長|1||様|0|0|0",
               "サンプル工業株式会社|530-0001|大阪府大阪市北区梅田3-1-1|サンプル工業株式会社|総務部||1||御中|0|0|0"};
    // This list gives its members no honorific, so nothing stands after their colon, and the
    // mourning flag of the first record comes in as the current season.
    QTest::newRow("完成はがき")
        << "kansei.csv"
        << "csv-kansei"
        << "完成はがき CSV"
        << QStringList{
               "佐藤 健|980-0021|宮城県仙台市青葉区中央1-1-1 青葉マンション203||||0|由美:,鈴木 さくら:|様|0|0|" +
                   season,
               "高橋 誠|460-0008|愛知県名古屋市中区栄3-3-1|有限会社サンプル工務店|設計課|課長|1||様|0|0|0"};
    // The postal codes come in as the file has them, without a dash: 7691621 and not 769-1621. The
    // years sent and received are kept however old they are.
    QTest::newRow("はがきデザインキット")
        << "designkit.csv"
        << "csv-designkit"
        << "はがきデザインキット CSV"
        << QStringList{
               "織田 信長|7691621|香川県観音寺市大野原町井関1-4-1||||0||様|2021|2015|0",
               "明智 光秀|7618021|香川県高松市鬼無町是竹1-11-12||||0||君|2021|0|0",
               "豊臣 秀吉|9392224|富山県富山市春日3-5-20 春日ロイヤルパレス313||||0|ねね:様|様|2021|0|0",
               "徳川 家康|6008425|宮崎県延岡市日の出町21-2-28 ステーション日の出町300||||0|瀬名:姫|様|2021|0|0"};
    QTest::newRow("カメラのキタムラ")
        << "kitamura.csv"
        << "csv-kitamura"
        << "カメラのキタムラ 宛名印刷 CSV"
        << QStringList{
               "山田 太郎|1000001|東京都千代田区千代田1-1 千代田ハイツ101||||0|花子:様,美咲:ちゃん,佐藤 健:様|様|0|0|0",
               "田中 一郎|1000005|東京都千代田区丸の内1-9-1|株式会社テスト商事|営業本部|部長|1||様|0|0|0",
               "サンプル工業株式会社|5300001|大阪府大阪市北区梅田3-1-1|サンプル工業株式会社|総務部||1||御中|0|0|0"};
    // No honorific is stored for these two records, though the way back writes one;
    // postcardListsBothWays allows for that.
    QTest::newRow("年賀状の宛名印刷")
        << "nenga.csv"
        << "csv-nenga"
        << "年賀状宛名 CSV"
        << QStringList{"年賀 太郎|1008111|東京都千代田区千代田1-1||||0|花子:,次郎:,三郎:||2026|2026|0",
                       "伊藤 和子|9000014|沖縄県那覇市松尾2-1-1 松尾ビル3F||||0|||0|0|2026"};
}

// Imports the sample and compares each record with its line of expected, then exports the book in
// the same format, imports that into an empty book and compares the two books. The sample of 宛名職人
// goes through two other formats as well.
void TestCommandLine::postcardListsBothWays()
{
    // Each program's list comes in with its company, household, honorifics and marks; what no
    // field takes is named; and the list written in the same format comes back the same.
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(QString, said);
    QFETCH(QStringList, expected);
    const QString sample = qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/data/postcard/" + file;
    Book first;
    Ran r = run("nurabe", {"import", "--book", first.path, sample});
    QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
    QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
    const Held in = held(first);
    QCOMPARE(in.rows.size(), expected.size());
    // The first of the three seasons the csv-nenga list has columns for: in season 2026 that is
    // 2024.
    const int oldest = PrintMarks::season(QDate::currentDate()) - 2;
    for (int i = 0; i < expected.size(); ++i) {
        const Addressee::Details& d = in.details[i];
        const PrintMarks::Mark& m = in.marks[i];
        QStringList members;
        for (const Addressee::Member& who : d.household)
            members << who.written() + ":" + who.honorific;
        // The same twelve values in the same order as a line of expected, so that a failure shows
        // the whole record at once.
        const QStringList got{in.rows[i][1],
                              in.rows[i][2],
                              in.rows[i][3],
                              d.company,
                              d.departments.join("/"),
                              d.title,
                              d.companyAddress ? "1" : "0",
                              members.join(","),
                              m.honorific,
                              QString::number(m.sent),
                              QString::number(m.received),
                              QString::number(m.mourning)};
        QStringList want = expected[i].split('|');
        // Where there is no company a line may leave the seventh value empty; it counts as "0",
        // the home address.
        if (d.company.isEmpty() && want[6] == "")
            want[6] = "0";
        QCOMPARE(got.join('|'), want.join('|'));
    }
    if (format == "csv-atena")
        QVERIFY2((r.out + r.err).contains("誕生日"), qPrintable(r.out + r.err)); // a column no field takes, named

    QTemporaryDir dir;
    const QString out = dir.filePath("out.csv");
    // By ID, so that record i of the new book is record i of the old; the order by reading could
    // shuffle them and every comparison by position would fail.
    r = run("nurabe", {"export", "--book", first.path, "--order", "id", "--format", format, out});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    Book second;
    r = run("nurabe", {"import", "--book", second.path, out});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
    const Held back = held(second);
    QCOMPARE(back.rows.size(), in.rows.size());
    for (int i = 0; i < in.rows.size(); ++i) {
        // What the format carries: the name, its reading, the address, the numbers.
        for (int f : {0, 1, 2, 3, 5, 8})
            QCOMPARE(back.rows[i][f], in.rows[i][f]);
        // Copies of what went out, changed below into what must come back, where the format itself
        // adds or leaves out something.
        Addressee::Details details = in.details[i];
        PrintMarks::Mark kept = in.marks[i];
        // The lists that a printing service prints from say each honorific the card would print.
        if (format == "csv-nenga" || format == "csv-designkit" || format == "csv-kitamura") {
            // 御中 for a company with no person named, 様 for anybody else, as the card would print
            // it: a record that went out with none comes back with 様.
            if (kept.honorific.isEmpty())
                kept.honorific = details.companyAlone(in.rows[i][1]) ? "御中" : "様";
            // Comes after the record's own honorific is filled in, since a member without one
            // takes the record's: 花子 with none, under a record that has just been given 様, comes
            // back with 様.
            for (Addressee::Member& m : details.household)
                if (m.honorific.isEmpty())
                    m.honorific = kept.honorific;
        }
        QCOMPARE(back.details[i], details);
        // Only the csv-nenga list is cut to three seasons; 2021 and 2015 in the list of はがきデザインキット
        // have to come back as they went.
        for (int* year : {&kept.sent, &kept.received, &kept.mourning})
            if (format == "csv-nenga" && *year < oldest)
                *year = 0; // the list carries the last three seasons' columns
        QCOMPARE(back.marks[i], kept);
    }
    // The company at its own address, the company alone and the household of the 宛名職人 list
    // go the same way through the formats that have columns for each.
    if (format != "csv-atena")
        return;
    for (const QString& other : {QString("csv-designkit"), QString("csv-kitamura")}) {
        r = run("nurabe", {"export", "--book", first.path, "--order", "id", "--format", other, out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        Book third;
        r = run("nurabe", {"import", "--book", third.path, out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const Held across = held(third);
        QCOMPARE(across.rows.size(), in.rows.size());
        for (int i = 0; i < in.rows.size(); ++i) {
            QCOMPARE(across.rows[i][1], in.rows[i][1]);
            QCOMPARE(across.details[i].company, in.details[i].company);
            QCOMPARE(across.details[i].departments, in.details[i].departments);
            QCOMPARE(across.details[i].title, in.details[i].title);
            // No honorifics need filling in here: every member and every record of this sample has
            // one already.
            QCOMPARE(across.details[i].household, in.details[i].household);
            QCOMPARE(across.marks[i].honorific, in.marks[i].honorific);
        }
    }
}

// Two files with headings of their own: one that must be recognised by its columns, and one whose
// only row names a company and no person.
void TestCommandLine::printingServiceListsRead()
{
    // A printing service's list is told by its own columns, not taken for 完成はがき's (which has
    // a 喪中フラグ too); a business card service's row of a company alone is that company's
    // record; what no field takes is counted by its column's name.
    const QString data = qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/data/postcard/";
    Book book;
    Ran r = run("nurabe", {"import", "--book", book.path, data + "service.csv"});
    QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
    QVERIFY2((r.out + r.err).contains("宛名印刷サービスの宛名リスト CSV"), qPrintable(r.out + r.err));
    Held h = held(book);
    QCOMPARE(h.rows.size(), 2);
    // Six fields from the name on; the mobile number is empty but still there.
    QCOMPARE(h.rows[0].mid(1, 6), (QStringList{"山田 太郎", "154-0001", "東京都世田谷区池尻1-2-3 池尻ハイツ101",
                                              "taro@example.jp", "03-1111-2222", ""}));
    QStringList members;
    for (const Addressee::Member& m : h.details[0].household)
        members << m.written() + ":" + m.honorific;
    QCOMPARE(members.join(','), QString("花子:様,美咲:ちゃん"));
    QCOMPARE(h.marks[0].honorific, QString("様"));
    // The list has a flag and no year, so the record is marked for the season in which it is
    // imported.
    QCOMPARE(h.marks[1].mourning, PrintMarks::season(QDate::currentDate()));

    Book companies;
    r = run("nurabe", {"import", "--book", companies.path, data + "meishi.csv"});
    QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
    h = held(companies);
    QCOMPARE(h.rows.size(), 1);
    // With no person in the row the company's name becomes the record's name too, and it is kept
    // among the details as the company.
    QCOMPARE(h.rows[0][1], QString("株式会社テスト商事"));
    QCOMPARE(h.rows[0][3], QString("東京都千代田区丸の内1-9-1"));
    QCOMPARE(h.rows[0][8], QString("03-3333-4444"));
    QCOMPARE(h.details[0].company, QString("株式会社テスト商事"));
    QCOMPARE(h.details[0].departments, QStringList{"営業本部"});
    QVERIFY(h.details[0].companyAddress);
    // One value each in two columns that no field takes: the count and the column's name have to
    // be in the message.
    QVERIFY2((r.out + r.err).contains("Fax 1 個") && (r.out + r.err).contains("URL 1 個"), qPrintable(r.out + r.err));
}

void TestCommandLine::csvCarriesTheDetails_data()
{
    QTest::addColumn<QString>("format");
    // False for a format whose columns hold the company but neither a household nor the marks; the
    // test then stops after the first record's company.
    QTest::addColumn<bool>("whole"); // the household and the marks too, not only the company
    QTest::newRow("ours, UTF-8") << "csv" << true;
    QTest::newRow("ours, Shift_JIS") << "csv-cp932" << true;
    QTest::newRow("Google") << "csv-google" << false;
    QTest::newRow("Outlook") << "csv-outlook" << false;
}

void TestCommandLine::csvCarriesTheDetails()
{
    // Our CSV moves a whole book: 宛名の詳細 and the 年賀状 marks come back as they went. Google's
    // and Outlook's carry the company, its reading, department and title in their own columns,
    // and Outlook's the company's address as its business address.
    QFETCH(QString, format);
    QFETCH(bool, whole);
    Book book(Rows{{"ﾀﾅｶ ｲﾁﾛｳ", "田中 一郎", "100-0005", "東京都千代田区丸の内1-9-1"},
                   {"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "154-0001", "東京都世田谷区池尻1-2-3"}});
    // Record 1 gets the company and record 2 the household and the marks, so the formats that
    // carry only the company can be judged by record 1 alone.
    const QStringList at{"addressee", "--book", book.path, "--id", "1"};
    QCOMPARE(run("nurabe", at + QStringList{"--company", "株式会社テスト商事", "--company-reading", "ﾃｽﾄｼｮｳｼﾞ",
                                            "--department", "営業本部", "--department", "第一営業部", "--title",
                                            "部長", "--address", "company"})
                 .code,
             0);
    QCOMPARE(run("nurabe", {"addressee", "--book", book.path, "--id", "2", "--member", "花子", "--member",
                            "美咲,比嘉,ちゃん"})
                 .code,
             0);
    {
        // The marks go straight into the store, under ID 2. The block closes the database before
        // nurabe opens the same book.
        const auto db = Database::open(book.path, book.password, Database::Shared);
        PrintMarks::Mark m;
        m.honorific = "殿";
        m.sent = 2026;
        m.received = 2025;
        QVERIFY(PrintMarks::save(*db, {{2, m}}));
    }
    QTemporaryDir dir;
    const QString out = dir.filePath("out.csv");
    Ran r = run("nurabe", {"export", "--book", book.path, "--order", "id", "--format", format, out});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    Book back;
    r = run("nurabe", {"import", "--book", back.path, out});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const Held before = held(book), after = held(back);
    // Checked before the lists are indexed, as too few records would be read past their end.
    QCOMPARE(after.rows.size(), 2);
    QCOMPARE(after.details[0].company, before.details[0].company);
    QCOMPARE(after.details[0].companyReading, before.details[0].companyReading);
    QCOMPARE(after.details[0].departments, before.details[0].departments);
    QCOMPARE(after.details[0].title, before.details[0].title);
    QCOMPARE(after.rows[0].mid(1, 4), before.rows[0].mid(1, 4));
    if (format != "csv-google") // Google's has no business address of its own
        QCOMPARE(after.details[0].companyAddress, true);
    // From here on the whole of both records is compared, which only our own formats can meet.
    if (!whole)
        return;
    QCOMPARE(after.details, before.details);
    QCOMPARE(after.marks, before.marks);
}

void TestCommandLine::outlookBusinessColumnsRead()
{
    // Outlook's business columns are the company's; a value no field takes is counted by its
    // column's name, never dropped in silence.
    Book book;
    QTemporaryDir dir;
    QFile f(dir.filePath("outlook.csv"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // One heading line and one record. The only address is the business one, so it has to become
    // the record's address and be marked as the company's; First Name and Last Name join into one
    // name with a blank between.
    f.write("First Name,Last Name,Company,Department,Job Title,Business Street,Business Postal Code,Birthday,"
            "Assistant's Name\r\nIchiro,Tanaka,Test Trading Co.,Sales,Manager,1-9-1 Marunouchi,100-0005,1970-01-01,"
            "Hanako\r\n");
    // Closed before nurabe starts, so that everything written is in the file.
    f.close();
    const Ran r = run("nurabe", {"import", "--book", book.path, f.fileName()});
    QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
    const Held h = held(book);
    QCOMPARE(h.rows.size(), 1);
    QCOMPARE(h.rows[0].mid(1, 3), (QStringList{"Ichiro Tanaka", "100-0005", "1-9-1 Marunouchi"}));
    QCOMPARE(h.details[0].company, QString("Test Trading Co."));
    QCOMPARE(h.details[0].departments, QStringList{"Sales"});
    QCOMPARE(h.details[0].title, QString("Manager"));
    QVERIFY(h.details[0].companyAddress);
    QVERIFY2((r.out + r.err).contains("Birthday 1 個") && (r.out + r.err).contains("Assistant's Name 1 個"),
             qPrintable(r.out + r.err));
}

void TestCommandLine::householdsAcrossLists_data()
{
    QTest::addColumn<QString>("format");
    // False where the list has no column for it: the member then comes back with an empty
    // honorific, and the export must have said so.
    QTest::addColumn<bool>("honorifics"); // whether the list has a member's own honorific
    QTest::addColumn<QString>("said");    // what the export says it could not carry
    QTest::newRow("宛名職人") << "csv-atena" << true << "";
    // Two values: the 様 of the member in record 1 and the ちゃん of the one in record 2.
    QTest::newRow("完成はがき") << "csv-kansei" << false << "連名の敬称 2 個";
    QTest::newRow("年賀状の宛名印刷") << "csv-nenga" << true << "";
    // Record 2 has a company but its address was never set to the company's, and this list has no
    // place for the company of somebody written to at home. That is one record, so 1.
    QTest::newRow("カメラのキタムラ") << "csv-kitamura" << true << "自宅宛ての会社名・部署・役職 1 個";
}

// Exports two households in each format and holds it to two things: what it cannot carry is named
// on standard error, and the Latin member's names come back each in its own part, not joined or
// turned round.
void TestCommandLine::householdsAcrossLists()
{
    // A Latin member (Jenny Curran beside Forrest Gump) comes back with her given and family
    // names as they were; what a list has no room for is said by the export, not lost in silence.
    QFETCH(QString, format);
    QFETCH(bool, honorifics);
    QFETCH(QString, said);
    Book book(Rows{{"", "Forrest Gump", "100-0001", "東京都千代田区千代田1-1"},
                   {"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "154-0001", "東京都世田谷区池尻1-2-3"}});
    QCOMPARE(run("nurabe", {"addressee", "--book", book.path, "--id", "1", "--member", "Jenny,Curran,様"}).code, 0);
    QCOMPARE(run("nurabe", {"addressee", "--book", book.path, "--id", "2", "--member", "花子,,ちゃん", "--company",
                            "株式会社テスト商事"})
                 .code,
             0);
    QTemporaryDir dir;
    const QString out = dir.filePath("out.csv");
    Ran r = run("nurabe", {"export", "--book", book.path, "--order", "id", "--format", format, out});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // A list that carries everything must not mention values left out at all; a warning without
    // cause fails as well.
    if (said.isEmpty())
        QVERIFY2(!r.err.contains("書き出していない値"), qPrintable(r.err));
    else
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
    Book back;
    r = run("nurabe", {"import", "--book", back.path, out});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const Held h = held(back);
    // value(0) gives an empty entry if no record came back, so this fails properly, and the
    // indexing below is reached only with a member there.
    QCOMPARE(h.details.value(0).household.size(), 1);
    const Addressee::Member jenny = h.details[0].household[0];
    QCOMPARE(jenny.given, QString("Jenny"));
    QCOMPARE(jenny.family, QString("Curran"));
    QCOMPARE(jenny.honorific, honorifics ? QString("様") : QString());
}

void TestCommandLine::printedPageIsThePaper_data()
{
    QTest::addColumn<QString>("kind");
    // Width by height as the page is read, so the list, which lies across, has the longer side
    // first.
    QTest::addColumn<QSizeF>("mm");
    QTest::newRow("postcard") << "postcard" << QSizeF(100, 148);
    QTest::newRow("長形3号") << "envelope3" << QSizeF(120, 235);
    QTest::newRow("長形4号") << "envelope4" << QSizeF(90, 205);
    QTest::newRow("角形2号") << "kaku2" << QSizeF(240, 332);
    QTest::newRow("labels on A4") << "labels12" << QSizeF(210, 297);
    QTest::newRow("list on A4, across") << "list" << QSizeF(297, 210);
}

// Prints one record on each kind of paper and asks pdfinfo for the size of the page, as a printer
// or viewer would take it from the file.
void TestCommandLine::printedPageIsThePaper()
{
    // Qt writes a page's size in whole points (a postcard came out 100.19 × 147.81 mm): every
    // kind's page is the paper's to a hundredth of a millimetre.
    QFETCH(QString, kind);
    QFETCH(QSizeF, mm);
    Book book(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "154-0001", "東京都世田谷区池尻1-2-3"}});
    QTemporaryDir dir;
    const QString pdf = dir.filePath("out.pdf");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty settings folder, so that nothing saved by whoever runs the tests can change the
    // print.
    env.insert("XDG_CONFIG_HOME", dir.path());
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe", {"print", "--book", book.path, "--kind", kind, "--pdf", pdf});
    QVERIFY(p.waitForFinished(60000));
    // Status 4 reports something about the content, such as a text that does not fit, and the page
    // is still written; its size is all that counts here.
    QVERIFY2(p.exitCode() == 0 || p.exitCode() == 4, p.readAllStandardError().constData());
    QProcess info;
    info.start("pdfinfo", {pdf});
    QVERIFY(info.waitForFinished(30000));
    const QString said = QString::fromUtf8(info.readAllStandardOutput());
    static const QRegularExpression size("Page size:\\s+([0-9.]+) x ([0-9.]+) pts");
    const QRegularExpressionMatch m = size.match(said);
    QVERIFY2(m.hasMatch(), qPrintable(said));
    // A point is 1/72 inch and an inch 25.4 mm: 284 points would be 100.19 mm and fail, while
    // 283.465 come to 100.00 and pass.
    const QSizeF got(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
    QVERIFY2(std::abs(got.width() - mm.width()) < 0.01 && std::abs(got.height() - mm.height()) < 0.01,
             qPrintable(QStringLiteral("%1 × %2 mm").arg(got.width()).arg(got.height())));
}

void TestCommandLine::postcardListsForPrinting_data()
{
    QTest::addColumn<QString>("format");
    // The place in the list says what a column is for, as every format has names of its own. An
    // empty name means that the format has no such column.
    QTest::addColumn<QStringList>("columns"); // 郵便番号, 都道府県, 市区町村, 番地, 建物, 敬称, 連名1の敬称
    QTest::newRow("年賀状の宛名印刷") << "csv-nenga"
                              << QStringList{"郵便番号", "都道府県", "市区町村", "番地", "建物名等", "敬称",
                                             "連名1敬称"};
    QTest::newRow("はがきデザインキット")
        << "csv-designkit"
        << QStringList{"郵便番号(自宅欄)", "自宅住所(都道府県)", "自宅住所(市区町村)", "自宅住所(番地等)",
                       "自宅住所(建物名)", "敬称", "連名1(敬称:自宅欄)"};
    QTest::newRow("カメラのキタムラ") << "csv-kitamura"
                              << QStringList{"〒番号", "", "", "住所1", "住所2", "敬称1", "敬称2"};
}

// Exports four records and reads chosen columns of the file itself. Importing it again would not
// show an empty cell that a printing service would print as it stands.
void TestCommandLine::postcardListsForPrinting()
{
    // A printing service prints what the list says: every part of the address in its column and
    // the honorific the card would carry, never an empty one where the card prints 様.
    QFETCH(QString, format);
    QFETCH(QStringList, columns);
    // The addresses are chosen for where they have to be cut: one with a building, a ward directly
    // under 東京都, a ward within a city, and 四日市市, whose name has a 市 inside it. The postal codes
    // come with a dash, in full width and as bare digits.
    Book book(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "154-0001", "東京都世田谷区池尻一丁目2-3 池尻ハイツ101"},
                   {"", "株式会社テスト商事", "１００－０００５", "東京都千代田区丸の内1-9-1"},
                   {"ｻﾄｳ ｹﾝ", "佐藤 健", "0600001", "北海道札幌市中央区北一条西2-1"},
                   {"ｽｽﾞｷ", "鈴木 一郎", "5100001", "三重県四日市市八田1-1"}});
    // No honorific is given for the member, so the 様 expected in her column is the one the card
    // would print.
    QCOMPARE(run("nurabe", {"addressee", "--book", book.path, "--id", "1", "--member", "花子"}).code, 0);
    QTemporaryDir dir;
    const QString out = dir.filePath("out.csv");
    const Ran r = run("nurabe", {"export", "--book", book.path, "--order", "id", "--format", format, "--utf8", out});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The byte order mark would otherwise stick to the first heading, which could then not be
    // found. Cutting at every comma works only because no value here contains one; a quoted cell
    // would be split.
    QStringList lines = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split("\r\n", Qt::SkipEmptyParts);
    const QStringList header = lines.takeFirst().split(',');
    QCOMPARE(lines.size(), 4);
    // Picks a record's cells by heading and joins them with |. A heading that is not in the file
    // gives "(no column …)", so a renamed column shows in the failure and is not taken for an
    // empty cell.
    const auto cells = [&](int record) {
        const QStringList row = lines[record].split(',');
        QStringList out;
        for (const QString& c : columns)
            out << (c.isEmpty() ? QString() : row.value(header.indexOf(c), "(no column " + c + ")"));
        return out.join('|');
    };
    // キタムラ's list has no columns for the prefecture and city: its first address line is the
    // address up to the building.
    const bool parts = format != "csv-kitamura";
    QCOMPARE(cells(0), parts ? QString("1540001|東京都|世田谷区|池尻一丁目2-3|池尻ハイツ101|様|様")
                             : QString("1540001|||東京都世田谷区池尻一丁目2-3|池尻ハイツ101|様|様"));
    // A company with no person gets 御中, and the last cell is empty because there is no member. The
    // full-width １００－０００５ is written as 1000005.
    QCOMPARE(cells(1), parts ? QString("1000005|東京都|千代田区|丸の内1-9-1||御中|")
                             : QString("1000005|||東京都千代田区丸の内1-9-1||御中|"));
    QCOMPARE(cells(2), parts ? QString("0600001|北海道|札幌市中央区|北一条西2-1||様|")
                             : QString("0600001|||北海道札幌市中央区北一条西2-1||様|"));
    // The city has to end at the second 市: cut at the first, it would be 四日市 and the rest 市八田1-1.
    QCOMPARE(cells(3), parts ? QString("5100001|三重県|四日市市|八田1-1||様|")
                             : QString("5100001|||三重県四日市市八田1-1||様|"));
}

// The tests need no window of their own, so they run without a display; whatever needs Qt's GUI
// side happens in the programs they start.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
