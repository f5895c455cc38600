// Times the address store and the windows on generated address books of growing size, each
// beside the sqlcipher shell (or cp) doing the same work on the same file in the same run, and
// prints the ratio. Lower is better; the goal is no ratio above 1.5.
#include "Best.h"
#include "PeakMemory.h"
#include "exchange/CsvDialect.h"
#include "exchange/VCard.h"
#include "platform/BoundGrid.h"
#include "platform/Form.h"
#include "platform/Forms.h"
#include "platform/GuiProgram.h"
#include "platform/MsgBox.h"
#include "startup/NURABEMA.h"
#include "store/Backup.h"
#include "store/CipherKey.h"
#include "store/Collation.h"
#include "store/Connect.h"
#include "store/Database.h"
#include "store/RecordSource.h"
#include "store/Statements.h"
#include "store/Table.h"
#include "store/ValueBinding.h"
#include "transfer/BookExchange.h"
#include "windows/Context.h"
#include "windows/Program.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <sqlite3.h>

namespace {

const QStringList kFamily = {"山田", "鈴木", "佐藤", "高橋", "田中", "伊藤", "渡辺", "中村", "小林", "加藤",
                             "吉田", "山本", "松本", "井上", "木村", "林",   "清水", "山崎", "森",   "池田"};
const QStringList kFamilyKana = {"ﾔﾏﾀﾞ", "ｽｽﾞｷ", "ｻﾄｳ",  "ﾀｶﾊｼ", "ﾀﾅｶ", "ｲﾄｳ", "ﾜﾀﾅﾍﾞ", "ﾅｶﾑﾗ",  "ｺﾊﾞﾔｼ", "ｶﾄｳ",
                                 "ﾖｼﾀﾞ", "ﾔﾏﾓﾄ", "ﾏﾂﾓﾄ", "ｲﾉｳｴ", "ｷﾑﾗ", "ﾊﾔｼ", "ｼﾐｽﾞ",  "ﾔﾏｻﾞｷ", "ﾓﾘ",    "ｲｹﾀﾞ"};
const QStringList kGiven = {"太郎", "花子", "一郎", "次郎", "美咲", "翔太", "陽菜", "大輔", "由美", "健"};
const QStringList kGivenKana = {"ﾀﾛｳ", "ﾊﾅｺ", "ｲﾁﾛｳ", "ｼﾞﾛｳ", "ﾐｻｷ", "ｼｮｳﾀ", "ﾋﾅ", "ﾀﾞｲｽｹ", "ﾕﾐ", "ｹﾝ"};
const QStringList kPlaces = {"東京都千代田区",     "東京都港区",         "大阪府大阪市北区",
                             "愛知県名古屋市中区", "北海道札幌市中央区", "福岡県福岡市博多区",
                             "京都府京都市左京区", "神奈川県横浜市西区", "宮城県仙台市青葉区"};
const QStringList kKeys = {"友人",     "仕事",   "親戚",   "学校", "趣味",   "近所",   "年賀状", "取引先", "同窓会",
                           "サークル", "病院",   "習い事", "PTA",  "旧友",   "元同僚", "家族",   "町内会", "お中元",
                           "お歳暮",   "その他", "東京",   "大阪", "名古屋", "札幌",   "福岡",   "京都",   "横浜",
                           "仙台",     "神戸",   "広島",   "",     "A",      "B",      "C",      "D",      "E"};

// Readings and names as a real book has them: almost all different. Keys: a few dozen values,
// some left empty and some NULL (as in a file made elsewhere).
const QStringList kKana = {"ｱ",  "ｲ",  "ｳ",  "ｴ",  "ｵ",  "ｶ",  "ｷ",  "ｸ",  "ｹ",  "ｺ",  "ｻ",  "ｼ",  "ｽ",
                           "ｾ",  "ｿ",  "ﾀ",  "ﾁ",  "ﾂ",  "ﾃ",  "ﾄ",  "ﾅ",  "ﾆ",  "ﾇ",  "ﾈ",  "ﾉ",  "ﾊ",
                           "ﾋ",  "ﾌ",  "ﾍ",  "ﾎ",  "ﾏ",  "ﾐ",  "ﾑ",  "ﾒ",  "ﾓ",  "ﾔ",  "ﾕ",  "ﾖ",  "ﾗ",
                           "ﾘ",  "ﾙ",  "ﾚ",  "ﾛ",  "ﾜ",  "ｶﾞ", "ｷﾞ", "ｸﾞ", "ｹﾞ", "ｺﾞ", "ｻﾞ", "ｼﾞ", "ｽﾞ",
                           "ｾﾞ", "ｿﾞ", "ﾀﾞ", "ﾃﾞ", "ﾄﾞ", "ﾊﾞ", "ﾋﾞ", "ﾌﾞ", "ﾍﾞ", "ﾎﾞ", "ﾝ"};

QString randomWord(QRandomGenerator& rng, int syllables)
{
    QString w;
    for (int i = 0; i < syllables; ++i)
        w += kKana[rng.bounded(kKana.size())];
    return w;
}

enum Shape { Today, Realistic };

void make(const QString& path, int n, Shape shape = Today)
{
    QString err;
    if (!Table::createEmpty(path, &err))
        qFatal("%s", qPrintable(err));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    QString sql = "INSERT INTO 個人住所録 VALUES (NULL" + QString(",?").repeated(15) + ")";
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
    QRandomGenerator rng(42);
    for (int i = 0; i < n; ++i) {
        const int f = rng.bounded(kFamily.size()), g = rng.bounded(kGiven.size());
        const QString reading = shape == Today
                                    ? kFamilyKana[f] + " " + kGivenKana[g]
                                    : randomWord(rng, 3 + rng.bounded(3)) + " " + randomWord(rng, 2 + rng.bounded(3));
        const QString name =
            shape == Today ? kFamily[f] + " " + kGiven[g] : kFamily[f] + " " + kGiven[g] + QString::number(i);
        QStringList v = {
            reading,
            name,
            QString("%1-%2").arg(rng.bounded(100, 999)).arg(rng.bounded(0, 9999), 4, 10, QChar('0')),
            kPlaces[rng.bounded(kPlaces.size())] +
                QString("%1丁目%2番%3号").arg(rng.bounded(1, 9)).arg(rng.bounded(1, 30)).arg(rng.bounded(1, 20)),
            QString("user%1@example.jp").arg(i),
            QString("03-%1-%2").arg(rng.bounded(1000, 9999)).arg(rng.bounded(1000, 9999)),
            QString("090-%1-%2").arg(rng.bounded(1000, 9999)).arg(rng.bounded(1000, 9999)),
            "",
            "",
            "",
            "",
            "",
            "",
            kKeys[rng.bounded(kKeys.size())],
            kKeys[rng.bounded(kKeys.size())]};
        for (int c = 0; c < 15; ++c) {
            if (shape == Realistic && c >= 13 && rng.bounded(10) == 0) {
                sqlite3_bind_null(st, c + 1);
                continue;
            }
            const QByteArray b = v[c].toUtf8();
            sqlite3_bind_text(st, c + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

double shell(const QString& file, const QString& password, const QString& statement)
{
    return best([&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("sqlcipher", {file});
        QByteArray input;
        if (!password.isEmpty())
            input += "PRAGMA key = '" + password.toUtf8() + "';\n";
        input += statement.toUtf8() + ";\n";
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(-1);
    });
}

void row(const char* what, int n, double ours, double ref, const char* refName = "sqlcipher")
{
    std::printf("%-34s %9d  ours %9.1f ms  %-9s %9.1f ms  ratio %5.2f\n", what, n, ours, refName, ref, ours / ref);
    std::fflush(stdout);
}

RecordSource* source(const QString& file, const QString& pw, const Statement& s, bool readOnly = true)
{
    auto* src = new RecordSource;
    src->setConnect(Connect::source(pw));
    src->setDatabaseName(file);
    src->setReadOnly(readOnly);
    src->setRecordSource(s);
    return src;
}

// The first screen of a result: the rows a grid shows before any scrolling.
void firstScreen(RecordSource& s)
{
    QStringList v;
    for (int r = 0; r < 30 && r < s.rowCount(); ++r)
        s.rowValues(r, &v);
}

void storeBench(const QString& file, int n)
{
    const QString pw;
    for (const auto& entry : {std::pair{"open whole table, first row", Statements::wholeTable()},
                              std::pair{"show all, first row", Statements::showAll()}}) {
        const auto& [name, stmt] = entry;
        const QString& text = stmt; // a lambda may not capture a structured binding (clang 14)
        const double ours = best([&] {
            std::unique_ptr<RecordSource> s(source(file, pw, {text, {}}));
            s->refresh();
            firstScreen(*s);
        });
        row(name, n, ours, shell(file, pw, stmt == Table::Name ? "SELECT * FROM 個人住所録" : stmt));
    }
    const std::pair<const char*, Statement> searches[] = {
        {"search on reading", Statements::searchShown(Statements::search("ﾔﾏﾀﾞ ﾀﾛｳ", "", ""))},
        {"search on key 1 and key 2", Statements::searchShown(Statements::search("", "友人", "東京"))},
        {"sort by 住所", Statements::sort({}, "住所")}};
    for (const auto& [name, stmt] : searches) {
        const Statement& statement = stmt;
        const double ours = best([&] {
            std::unique_ptr<RecordSource> s(source(file, pw, statement));
            s->refresh();
            firstScreen(*s);
        });
        QString text = stmt.text;
        for (const QString& p : stmt.params)
            text.replace(text.indexOf('?'), 1, "'" + p + "'");
        row(name, n, ours, shell(file, pw, text));
    }
    const double lists = best([&] {
        for (const QString& l : {Statements::key1List(), Statements::key2List(), Statements::readingList()}) {
            std::unique_ptr<RecordSource> s(source(file, pw, {l, {}}));
            s->refresh();
        }
    });
    row("three distinct lists", n, lists,
        shell(file, pw, Statements::key1List() + ";" + Statements::key2List() + ";" + Statements::readingList()));

    const double paging = best([&] {
        std::unique_ptr<RecordSource> s(source(file, pw, {Statements::allRecordsEntry(), {}}, false));
        ValueBinding t("住所");
        s->bind(&t);
        s->refresh();
        s->moveLast();
        for (int i = 0; i < 100; ++i)
            s->movePrevious();
    });
    row("MoveLast then 100 MovePrevious", n, paging, shell(file, pw, Statements::allRecordsEntry()));

    std::unique_ptr<RecordSource> s(source(file, pw, {Statements::allRecordsEntry(), {}}, false));
    ValueBinding t("住所");
    s->bind(&t);
    s->refresh();
    int k = 0;
    const double store = best([&] {
        t.type(QString("東京都港区芝公園%1").arg(++k));
        s->updateRecord();
    });
    row("store one edited field", n, store,
        shell(file, pw, "UPDATE 個人住所録 SET 住所 = '東京都港区' WHERE 個人住所録ID = 1"));
}

struct Host : StartupHost {
    Message::Answer message(const Message&) override { return Message::AnsOk; }
    QString password;
    // What the prompt's ＯＫ does with the right password.
    void passwordPrompt(AppState& app) override
    {
        app.DB_PAS = password;
        Database::openTest(app.APP_PATH + "/NDATA.mdb", Connect::direct(password));
        app.PAS_RESULT = AppState::PasAccepted;
    }
    void showMainMenu() override
    {
        Form* f = Forms::open("JYUUSYO");
        if (!QTest::qWaitForWindowExposed(f))
            qWarning("main menu not shown");
    }
};

void closeAll()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct StartupTimes {
    double menu = 1e18;   // to the main menu showing
    double backup = 1e18; // to the backup checked and kept, on its own thread
    double copy = 1e18;   // the backup alone: from the main menu showing to the backup kept
};

// Each start changes one record first, so that every backup is a new generation.
StartupTimes startup(const QString& dir, const QString& pw)
{
    QTemporaryDir conf;
    StartupTimes best;
    for (int run = 0; run < 3; ++run) {
        {
            auto db = Database::open(dir + "/NDATA.mdb", pw, Database::Shared);
            sqlite3_exec(db->handle(),
                         QString("UPDATE 個人住所録 SET 予備１ = '%1' WHERE 個人住所録ID = 1")
                             .arg(QRandomGenerator::global()->generate())
                             .toUtf8()
                             .constData(),
                         nullptr, nullptr, nullptr);
        }
        Database::dropIdle();
        // A start derives the book's key once, as the password is proved.
        CipherKey::forgetAll();
        AppState app;
        Settings settings(conf.path());
        Context ctx{app, settings};
        Program::registerWindows(ctx);
        Host host;
        host.password = pw;
        QElapsedTimer t;
        t.start();
        NURABEMA::Main(app, settings, host, dir + "/NURABEDB");
        const double menu = t.nsecsElapsed() / 1e6;
        best.menu = std::min(best.menu, menu);
        while (qApp->findChild<BackupJob*>())
            QTest::qWait(1);
        best.backup = std::min(best.backup, t.nsecsElapsed() / 1e6);
        best.copy = std::min(best.copy, t.nsecsElapsed() / 1e6 - menu);
        closeAll();
    }
    return best;
}

// Opening the list window until its first rows are painted.
double listOpen(const QString& dir, const QString& pw)
{
    QTemporaryDir conf;
    return best([&] {
        AppState app;
        app.APP_PATH = dir;
        app.DB_NAME = dir + "/NDATA.mdb";
        app.DB_PAS = pw;
        Settings settings(conf.path());
        Context ctx{app, settings};
        Program::registerWindows(ctx);
        Form* f = Forms::open("J_PRN");
        QCoreApplication::processEvents(); // its activation
        f->grab();                         // paints every visible cell
        closeAll();
    });
}

// A header click on 住所, to the sorted rows painted.
double headerSort(const QString& dir, const QString& pw)
{
    QTemporaryDir conf;
    AppState app;
    app.APP_PATH = dir;
    app.DB_NAME = dir + "/NDATA.mdb";
    app.DB_PAS = pw;
    Settings settings(conf.path());
    Context ctx{app, settings};
    Program::registerWindows(ctx);
    Form* f = Forms::open("J_PRN");
    auto* grid = f->findChild<BoundGrid*>("DBGrid1");
    auto* showAll = f->findChild<QPushButton*>("Command5");
    const double t = best(
        [&] {
            showAll->click();
            grid->headClick(4);
            grid->grab();
        },
        2);
    closeAll();
    return t;
}

// Another program's store while the list and entry windows are open, beside the same store
// with no window open: the shell waits up to 10 s for a lock, and says so if it never gets one.
void writerWait(const QString& dir, const QString& pw, int n)
{
    const QString file = dir + "/NDATA.mdb";
    auto store = [&] {
        QProcess p;
        p.start("sqlcipher", {file});
        QByteArray input;
        if (!pw.isEmpty())
            input += "PRAGMA key = '" + pw.toUtf8() + "';\n";
        input +=
            ".timeout 10000\nUPDATE 個人住所録 SET 予備２ = 'x' WHERE 個人住所録ID = " + QByteArray::number(n / 2) +
            ";\n";
        QElapsedTimer t;
        t.start();
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(-1);
        const double ms = t.nsecsElapsed() / 1e6;
        if (!p.readAllStandardError().isEmpty())
            std::printf("  the writer was refused!\n");
        return ms;
    };
    const double alone = std::min({store(), store(), store()});
    QTemporaryDir conf;
    AppState app;
    app.APP_PATH = dir;
    app.DB_NAME = file;
    app.DB_PAS = pw;
    Settings settings(conf.path());
    Context ctx{app, settings};
    Program::registerWindows(ctx);
    Forms::open("J_PRN");
    Forms::open("J_TOURO");
    QCoreApplication::processEvents();
    const double open = std::min({store(), store(), store()});
    closeAll();
    row(pw.isEmpty() ? "writer, list+entry open" : "encrypted writer, list+entry open", n, open, alone, "no window");
}

void windowBench(const QString& dir, int n)
{
    const QString file = dir + "/NDATA.mdb";
    const StartupTimes start = startup(dir, QString());
    // The backup is flushed to disk before it replaces the last one; cp alone leaves that to later.
    const double cpSync = best([&] {
        QProcess::execute("cp", {file, dir + "/copy.mdb"});
        QProcess::execute("sync", {dir + "/copy.mdb"});
    });
    QFile::remove(dir + "/copy.mdb");
    row("start-up to the main menu", n, start.menu, cpSync, "cp+sync");
    row("start-up, backup checked and kept", n, start.backup, cpSync, "cp+sync");
    row("list window open, rows and lists", n, listOpen(dir, QString()),
        shell(file, QString(), "SELECT * FROM 個人住所録 LIMIT 50"));

    AppState app;
    QTemporaryDir conf;
    Settings settings(conf.path());
    Context ctx{app, settings};
    app.APP_PATH = dir;
    app.DB_NAME = file;
    Program::registerWindows(ctx);
    Form* f = Forms::open("J_PRN");
    auto* grid = f->findChild<BoundGrid*>("DBGrid1");
    const double scroll = best(
        [&] {
            QAbstractItemModel* m = grid->model();
            while (m->canFetchMore({}))
                m->fetchMore({});
            grid->scrollToBottom();
            grid->grab();
            grid->scrollToTop();
        },
        1);
    row("list window scroll to last row", n, scroll, shell(file, QString(), "SELECT * FROM 個人住所録"));

    auto* reading = f->findChild<QComboBox*>("DBCombo1");
    auto* search = f->findChild<QPushButton*>("Command1");
    const double found = best([&] {
        reading->setEditText("ﾔﾏﾀﾞ ﾀﾛｳ");
        search->click();
        grid->grab();
    });
    row("list window 検索開始 on a reading", n, found,
        shell(file, QString(), "SELECT * FROM 個人住所録 WHERE シメイ = 'ﾔﾏﾀﾞ ﾀﾛｳ' Order By 個人住所録ID"));
    auto* showAll = f->findChild<QPushButton*>("Command5");
    const double sorted = best(
        [&] {
            showAll->click();
            grid->headClick(4);
            grid->grab();
        },
        2);
    row("list window header sort on 住所", n, sorted,
        shell(file, QString(), "Select * From 個人住所録 Order By [住所]"));
    closeAll();
    writerWait(dir, QString(), n);
}

void encryptedBench(const QString& dir, int n)
{
    // The same address book, encrypted, beside the plain one in the same run.
    const QString enc = dir + "/enc";
    QDir().mkpath(enc);
    QFile::copy(dir + "/NDATA.mdb", enc + "/NDATA.mdb");
    {
        auto db = Database::open(enc + "/NDATA.mdb", QString(), Database::Exclusive);
        QString err;
        if (!db || !db->changePassword(QString(), "ベンチ用の鍵", &err))
            qFatal("cannot encrypt: %s", qPrintable(err));
    }
    const StartupTimes encStart = startup(enc, "ベンチ用の鍵"), plainStart = startup(dir, QString());
    row("encrypted start-up vs plain", n, encStart.menu, plainStart.menu, "plain");
    row("encrypted start-up backup vs plain", n, encStart.backup, plainStart.backup, "plain");
    // The password proved, the key derived once for the start goes on to the copy and its checks.
    row("encrypted backup after the menu", n, encStart.copy, plainStart.copy, "plain");
    const double encList = listOpen(enc, "ベンチ用の鍵");
    row("encrypted list open vs plain", n, encList, listOpen(dir, QString()), "plain");
    row("encrypted list open vs shell", n, encList,
        shell(enc + "/NDATA.mdb", "ベンチ用の鍵", "SELECT * FROM 個人住所録 LIMIT 50"));
    row("encrypted header sort on 住所", n, headerSort(enc, "ベンチ用の鍵"),
        shell(enc + "/NDATA.mdb", "ベンチ用の鍵", "Select * From 個人住所録 Order By [住所]"));
    writerWait(enc, "ベンチ用の鍵", n);
}

// Run in a child of its own so that the peak belongs to the list window alone.
int memoryChild(const QString& dir)
{
    const long before = peakKb();
    AppState app;
    QTemporaryDir conf;
    Settings settings(conf.path());
    Context ctx{app, settings};
    app.APP_PATH = dir;
    app.DB_NAME = dir + "/NDATA.mdb";
    Program::registerWindows(ctx);
    Form* f = Forms::open("J_PRN");
    auto* grid = f->findChild<BoundGrid*>("DBGrid1");
    QAbstractItemModel* m = grid->model();
    while (m->canFetchMore({}))
        m->fetchMore({});
    grid->scrollToBottom();
    grid->grab();
    std::printf("%ld %ld\n", before, peakKb());
    return 0;
}

// The import as nurabe import does it: the file read contact by contact, each added as it comes,
// in one transaction; `read` says how the file is read.
template <class Read> void importInto(const QString& target, const QString& file, Read&& read)
{
    QFile::remove(target);
    QString err;
    Table::createEmpty(target, &err);
    auto db = Database::open(target, QString(), Database::Shared);
    {
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        const BookExchange::LookAlikes alike(*db);
        BookExchange::Importer importer(*db);
        read(in, [&](Contact&& c) {
            if (!alike.of(c))
                importer.add(c);
        });
        importer.commit();
    }
    db.reset();
    Database::dropIdle();
}

// 10 000 cards out and in, in vCard and in our CSV, each beside a plain copy of the same bytes
// plus SQLite doing the same rows: for an export the export's own statement (as entered, or in
// dictionary order by reading, which sorts with the program's key function wherever it runs)
// with every value of every row read; for an import one transaction of the same inserts.
void exchangeBench(int n)
{
    QTemporaryDir dir;
    const QString book = dir.path() + "/NDATA.mdb";
    make(book, n, Realistic);
    struct Export {
        Exchange::Format format;
        BookExchange::Order order;
        const char* what;
    };
    const Export exports[] = {{Exchange::VCard3, BookExchange::ById, "export 10 000 cards, as entered"},
                              {Exchange::VCard3, BookExchange::ByReading, "  in reading order"},
                              {Exchange::OurCsv, BookExchange::ById, "  our CSV, as entered"}};
    for (const Export& e : exports) {
        const QString file = dir.path() + "/out." + Exchange::suffixOf(e.format);
        const Statement select = BookExchange::selection({}, {}, e.order);
        const double out = best([&] {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            BookExchange::write(book, QString(), select, Exchange::Writer(e.format, Kana::AsStored), f);
        });
        const double readRows = best([&] {
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(book).constData(), &db);
            Collation::install(db);
            sqlite3_stmt* st = nullptr;
            const QByteArray sql = select.text.toUtf8();
            sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
            for (int i = 0; i < select.params.size(); ++i) {
                const QByteArray v = select.params[i].toUtf8();
                sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            }
            qint64 bytes = 0;
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0, m = sqlite3_column_count(st); c < m; ++c) {
                    sqlite3_column_blob(st, c);
                    bytes += sqlite3_column_bytes(st, c);
                }
            sqlite3_finalize(st);
            sqlite3_close(db);
        });
        const double copy = best([&] { QProcess::execute("cp", {file, dir.path() + "/copy"}); });
        row(e.what, n, out, copy + readRows, "cp+SELECT");
    }

    for (const auto& [suffix, what] :
         {std::pair("vcf", "import 10 000 cards (vCard)"), std::pair("csv", "import 10 000 rows (our CSV)")}) {
        const QString file = dir.path() + "/out." + suffix;
        const double in = best([&] {
            importInto(dir.path() + "/in.mdb", file,
                       [](QIODevice& d, const std::function<void(Contact &&)>& take) { Exchange::read(d, take); });
        });
        // The same with the file read on the thread that stores: what one core alone would take.
        const double inOneThread = best([&] {
            importInto(dir.path() + "/one.mdb", file, [](QIODevice& d, const std::function<void(Contact &&)>& take) {
                if (d.peek(4096).contains("BEGIN:VCARD"))
                    VCard::read(d, take);
                else
                    CsvDialect::read(d, take);
            });
        });
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        const ReadResult r = Exchange::read(f.readAll());
        const double inserts = best([&] {
            const QString target = dir.path() + "/ref.mdb";
            QFile::remove(target);
            QString err;
            Table::createEmpty(target, &err);
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(target).constData(), &db);
            sqlite3_exec(db, "PRAGMA synchronous = FULL; BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(
                db, ("INSERT INTO 個人住所録 VALUES (NULL" + QString(",?").repeated(15) + ")").toUtf8().constData(), -1,
                &st, nullptr);
            for (const Contact& c : r.contacts) {
                for (int i = 0; i < 15; ++i) {
                    const QByteArray v = c.fields[i].toUtf8();
                    sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
                }
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        const double copy = best([&] { QProcess::execute("cp", {file, dir.path() + "/copy"}); });
        row(what, n, in, copy + inserts, "cp+INSERTs");
        row("  the same on one thread", n, inOneThread, copy + inserts, "cp+INSERTs");
    }
}

// The peak memory of an import of n cards, in a child of its own.
// The peak memory of an export, in reading order, of the book at `path`, in a child of its own.
int exportMemoryChild(const QString& path)
{
    const long before = peakKb();
    QFile out(path + ".vcf");
    out.open(QIODevice::WriteOnly);
    BookExchange::write(path, QString(), BookExchange::selection({}, {}, BookExchange::ByReading),
                        Exchange::Writer(Exchange::VCard3, Kana::AsStored), out);
    std::printf("%ld %ld %lld\n", before, peakKb(), qint64(out.size()));
    return 0;
}

int importMemoryChild(int n)
{
    QTemporaryDir dir;
    make(dir.path() + "/src.mdb", n, Realistic);
    const QString vcf = dir.path() + "/cards.vcf";
    {
        QFile out(vcf);
        out.open(QIODevice::WriteOnly);
        BookExchange::write(dir.path() + "/src.mdb", QString(), BookExchange::selection({}, {}, BookExchange::ById),
                            Exchange::Writer(Exchange::VCard3, Kana::AsStored), out);
    }
    QString err;
    Table::createEmpty(dir.path() + "/in.mdb", &err);
    Database::dropIdle();
    const long before = peakKb();
    auto db = Database::open(dir.path() + "/in.mdb", QString(), Database::Shared);
    QFile in(vcf);
    in.open(QIODevice::ReadOnly);
    BookExchange::Importer importer(*db);
    Exchange::read(in, [&](Contact&& c) { importer.add(c); });
    importer.commit();
    std::printf("%ld %ld %lld\n", before, peakKb(), qint64(in.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication a(argc, argv);
    GuiProgram::setUpApplication(a);
    MsgBox::setAnswerer([](const Message&) { return Message::AnsOk; });
    QStringList args = a.arguments().mid(1);
    if (args.size() == 2 && args[0] == "--memory-child")
        return memoryChild(args[1]);
    if (args.size() == 2 && args[0] == "--import-memory-child")
        return importMemoryChild(args[1].toInt());
    if (args.size() == 2 && args[0] == "--export-memory-child")
        return exportMemoryChild(args[1]);
    if (args.size() == 1 && args[0] == "--exchange") {
        exchangeBench(10000);
        auto memory = [](const char* what, int n, const QStringList& childArgs) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), childArgs);
            child.waitForFinished(-1);
            const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
            if (kb.size() == 3)
                std::printf("%-34s %9d  peak %7.1f MB over a baseline of %.1f MB; the file is %.1f MB\n", what, n,
                            (kb[1].toLong() - kb[0].toLong()) / 1024.0, kb[0].toLong() / 1024.0,
                            kb[2].toLongLong() / 1e6);
        };
        for (int n : {1000, 10000, 50000}) {
            QTemporaryDir dir;
            make(dir.path() + "/NDATA.mdb", n, Realistic);
            memory("export memory, reading order", n, {"--export-memory-child", dir.path() + "/NDATA.mdb"});
            memory("import memory", n, {"--import-memory-child", QString::number(n)});
        }
        return 0;
    }
    // The encrypted book against the plain one alone: --encrypted N
    if (args.size() == 2 && args[0] == "--encrypted") {
        QTemporaryDir dir;
        make(dir.path() + "/NDATA.mdb", args[1].toInt(), Today);
        encryptedBench(dir.path(), args[1].toInt());
        return 0;
    }
    // A generated book to look at by hand: --make N PATH [realistic]
    if (args.size() >= 3 && args[0] == "--make") {
        make(args[2], args[1].toInt(), args.value(3) == "realistic" ? Realistic : Today);
        return 0;
    }
    QList<int> sizes;
    for (const QString& s : args)
        sizes << s.toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000};
    for (int n : sizes)
        for (Shape shape : {Today, Realistic}) {
            QTemporaryDir dir;
            QElapsedTimer t;
            t.start();
            make(dir.path() + "/NDATA.mdb", n, shape);
            std::printf("\n== %d records, %s (generated in %.1f s, file %.1f MB)\n", n,
                        shape == Today ? "200 readings, 36 keys" : "readings all but unique, keys with NULL",
                        t.elapsed() / 1000.0, QFileInfo(dir.path() + "/NDATA.mdb").size() / 1e6);
            storeBench(dir.path() + "/NDATA.mdb", n);
            windowBench(dir.path(), n);
            encryptedBench(dir.path(), n);
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {"--memory-child", dir.path()});
            child.waitForFinished(-1);
            const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
            if (kb.size() == 2)
                std::printf("%-34s %9d  peak %7.1f MB over a baseline of %.1f MB; the file is %.1f MB\n",
                            "list window memory, all rows read", n, (kb[1].toLong() - kb[0].toLong()) / 1024.0,
                            kb[0].toLong() / 1024.0, QFileInfo(dir.path() + "/NDATA.mdb").size() / 1e6);
        }
    return 0;
}
