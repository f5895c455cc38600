// 10 000 postcards to PDF by `nurabe print`, beside the same print by the `nurabe` of an earlier
// commit (scripts/bench builds it), on one book of real places from Japan Post's data: a third
// with a building, some companies and some 連名, as a new year's list holds them. With --printer,
// 1 000 of them to a printer through CUPS, beside `lp`.
#include "Best.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

// Up to n places as "code, tab, address", the form makeBook splits again. Rows come in rowid order
// and the generator has a fixed seed, so the same postal.db gives the same list on each run.
QStringList places(const QString& postalDb, int n)
{
    QStringList out;
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(postalDb).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Towns with a full-width opening bracket in their name are left out, so no such note ends up
    // inside an address.
    sqlite3_prepare_v2(h,
                       "SELECT printf('%07d', p.code), c.pref || c.city || p.town FROM place p JOIN city c ON c.id = "
                       "p.city WHERE p.business = '' AND p.town <> '' AND p.town NOT LIKE '%（%' ORDER BY p.rowid",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + QLatin1Char('\t') +
                   QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(h);
    QRandomGenerator rng(2027);
    QStringList picked;
    // Places are drawn with repeats, so n may be larger than the number of rows. With no rows the
    // list stays empty, as there is nothing to draw from.
    for (int i = 0; i < n && !out.isEmpty(); ++i)
        picked << out[rng.bounded(int(out.size()))];
    return picked;
}

// Writes one record for each place into a new book at `path`. The table must exist before the
// INSERT can be prepared, so createEmpty comes first, and a failure there ends the program.
void makeBook(const QString& path, const QStringList& places)
{
    QString err;
    if (!Table::createEmpty(path, &err))
        qFatal("%s", qPrintable(err));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // One transaction for all the rows; otherwise each INSERT would be a commit of its own, with
    // its own wait for the disk.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO 個人住所録 (シメイ, 氏名, 郵便番号, 住所) VALUES (?, ?, ?, ?)", -1, &st,
                       nullptr);
    static const char* const family[] = {"佐藤", "鈴木", "高橋", "田中", "渡辺",
                                         "伊藤", "山本", "中村", "小林", "加藤"};
    static const char* const given[] = {"太郎", "花子", "健一", "美咲", "翔太", "陽菜", "大輔", "さくら"};
    static const char* const buildings[] = {"コーポ桜", "グランドメゾン", "サンハイツ", "第二ビル", "Sunny Heights"};
    // The seed is fixed so that runs can be compared. Every card draws from this one sequence, so
    // adding, removing or reordering a draw changes the cards after it too.
    QRandomGenerator rng(42);
    for (const QString& place : places) {
        const QString code = place.section(QLatin1Char('\t'), 0, 0);
        // The upper bounds are exclusive: the parts run to 8, 39 and 29, giving for example 5-12-7
        // after the town.
        QString address =
            place.section(QLatin1Char('\t'), 1) +
            QStringLiteral("%1-%2-%3").arg(rng.bounded(1, 9)).arg(rng.bounded(1, 40)).arg(rng.bounded(1, 30));
        // A draw of 0 out of 0 to 2 gives about a third of the addresses a building, with a room
        // from 101 to 1209.
        if (rng.bounded(3) == 0)
            address +=
                QStringLiteral(" %1%2").arg(QString::fromUtf8(buildings[rng.bounded(5)])).arg(rng.bounded(101, 1210));
        QString name =
            QString::fromUtf8(family[rng.bounded(10)]) + QLatin1Char(' ') + QString::fromUtf8(given[rng.bounded(8)]);
        // Of ten equally likely values, 0 replaces the whole name with a long company name and 1
        // adds a second given name, as in 佐藤 太郎・花子. The other eight leave the name as it is.
        const int kind = rng.bounded(10);
        if (kind == 0)
            name = QStringLiteral("株式会社グローバルコミュニケーションズ%1").arg(rng.bounded(100));
        else if (kind == 1)
            name += QStringLiteral("・") + QString::fromUtf8(given[rng.bounded(8)]);
        // The values stand in the order of the INSERT's columns. The seven digits get their hyphen
        // here: 1000001 becomes 100-0001.
        const QStringList values = {QStringLiteral("ｻﾄｳ ﾀﾛｳ"), name, code.left(3) + QLatin1Char('-') + code.mid(3),
                                    address};
        // SQLite counts parameters from 1 and the list counts from 0. SQLITE_TRANSIENT makes
        // SQLite copy the bytes, which is needed because `b` is gone before the step below.
        for (int c = 0; c < 4; ++c) {
            const QByteArray b = values[c].toUtf8();
            sqlite3_bind_text(st, c + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        // A statement must be reset before it can take new values and run again. Old bindings
        // survive a reset, but all four are overwritten for the next place.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The rows are kept only from here on; closing with the transaction still open would roll them
    // back.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Both programs are run through here with the same arguments, apart from the PDF's path, so the
// ratio compares the programs alone. The time includes starting the process.
double print(const QString& nurabe, const QString& book, const QString& pdf)
{
    return best(
        [&] {
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            p.setStandardErrorFile(QProcess::nullDevice());
            p.start(nurabe, {QStringLiteral("print"), QStringLiteral("--book"), book, QStringLiteral("--order"),
                             QStringLiteral("id"), QStringLiteral("--pdf"), pdf});
            p.waitForFinished(-1);
        },
        2);
}

// Milliseconds from `send` starting to the printer having kept the job whole (a new file in its
// spool folder, and nothing left in the queue).
double untilKept(const QString& spool, const std::function<void()>& send)
{
    // Only the number of files counts, so nothing else may add to or clear the folder while a job
    // is being timed.
    const QStringList before = QDir(spool).entryList(QDir::Files);
    QElapsedTimer t;
    t.start();
    send();
    // Looks again about every 100 ms, so the result can be late by that and by the time lpstat
    // takes. There is no time limit: the loop ends only once the job has arrived.
    for (;;) {
        QProcess queued;
        queued.start(QStringLiteral("lpstat"), {QStringLiteral("-o"), QStringLiteral("hagaki")});
        queued.waitForFinished(-1);
        // Both conditions are needed: a file can appear while its job is still being written, and
        // the queue can be empty before the job has entered it.
        if (QDir(spool).entryList(QDir::Files).size() > before.size() && queued.readAllStandardOutput().isEmpty())
            return t.nsecsElapsed() / 1e6;
        QThread::msleep(100);
    }
}

int run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(-1);
    return p.exitCode();
}

// 1 000 postcards by `nurabe print --printer` to the test printer (tests/printer/queue, its
// CUPS_SERVER in the environment), beside `lp` sending the PDF of the same cards.
int printer(const QString& nurabe, const QString& spool)
{
    QTemporaryDir dir;
    const QString book = dir.path() + QStringLiteral("/NDATA.mdb");
    constexpr int n = 1000;
    // postal.db is looked for beside the nurabe executable, as in main.
    makeBook(book, places(QFileInfo(nurabe).absolutePath() + QStringLiteral("/postal.db"), n));
    const QString pdf = dir.path() + QStringLiteral("/cards.pdf");
    const QStringList common{QStringLiteral("print"), QStringLiteral("--book"), book, QStringLiteral("--order"),
                             QStringLiteral("id")};
    // Made before any timing starts, so that lp is timed on sending a finished PDF.
    run(nurabe, common + QStringList{QStringLiteral("--pdf"), pdf});
    const double ours = untilKept(spool, [&] {
        run(nurabe, common + QStringList{QStringLiteral("--printer"), QStringLiteral("hagaki")});
    });
    // Starts only after the first job has left the queue, so the two do not wait for each other.
    // untilKept counts the files afresh, so the first job's file is not taken for this one.
    const double lp = untilKept(spool, [&] {
        // The paper is named and scaling turned off, so the cards are sent at their own size.
        run(QStringLiteral("lp"), {QStringLiteral("-d"), QStringLiteral("hagaki"), QStringLiteral("-o"),
                                   QStringLiteral("media=jpn_hagaki_100x148mm"), QStringLiteral("-o"),
                                   QStringLiteral("print-scaling=none"), pdf});
    });
    // Ours draws the cards as well, and checks each fits and each postal code, before sending.
    std::printf("%-34s %9d  ours %9.1f ms  %-9s %9.1f ms  ratio %5.2f (goal: at most 2, drawing included)\n",
                "postcards to the printer, kept", n, ours, "lp", lp, ours / lp);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication a(argc, argv);
    const QStringList args = a.arguments().mid(1);
    // Tested before the count of two below, as this form has three arguments.
    if (args.size() == 3 && args[0] == QLatin1String("--printer"))
        return printer(args[1], args[2]);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: nurabe-bench-print <nurabe> <earlier nurabe>\n"
                             "       nurabe-bench-print --printer <nurabe> <the printer's spool folder>\n");
        return 2;
    }
    const QString appDir = QFileInfo(args[0]).absolutePath();
    const QString postal = appDir + QStringLiteral("/postal.db");
    // Missing data or a missing earlier program is a skip with exit code 0; only wrong arguments
    // give 2.
    if (!QFileInfo::exists(postal) || !QFileInfo::exists(args[1])) {
        std::printf("print: %s or %s is missing; skipped\n", qPrintable(postal), qPrintable(args[1]));
        return 0;
    }
    QTemporaryDir dir;
    const QString book = dir.path() + QStringLiteral("/NDATA.mdb");
    constexpr int n = 10000;
    makeBook(book, places(postal, n));
    // Both programs read the same book but write PDFs of their own. A ratio above 1 means this one
    // is slower: 3000 ms beside 2000 ms gives 1.50.
    const double ours = print(args[0], book, dir.path() + QStringLiteral("/ours.pdf"));
    const double before = print(args[1], book, dir.path() + QStringLiteral("/before.pdf"));
    std::printf("%-34s %9d  ours %9.1f ms  %-9s %9.1f ms  ratio %5.2f (goal: at most 1.5)\n", "print 10 000 postcards",
                n, ours, "earlier", before, ours / before);
    return 0;
}
