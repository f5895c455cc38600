// Japan Post's data: the look-ups both ways, the size of postal.db and its conversion beside cp
// of the same package, and the entry window's open time with and without the data beside it.
#include "Best.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "postal/PostalData.h"
#include "startup/NURABEMA.h"
#include "store/Table.h"
#include "windows/Context.h"
#include "windows/Program.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Some of the data's own places, each as an address with a block number after it.
QList<std::pair<QString, QString>> samples(const QString& db, int n)
{
    QList<std::pair<QString, QString>> out;
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // The code is padded to seven digits, so 600001 comes out as "0600001". Places with a business
    // entry or without a town are left out. The order is random, so each run of the program draws
    // other places, and a table with fewer than n matches gives a shorter list.
    sqlite3_prepare_v2(h,
                       "SELECT printf('%07d', p.code), c.pref || c.city || p.town FROM place p JOIN city c ON c.id = "
                       "p.city WHERE p.business = '' AND p.town <> '' ORDER BY random() LIMIT ?",
                       -1, &st, nullptr);
    sqlite3_bind_int(st, 1, n);
    // SQLite's text pointers last only until the next step, so both columns are copied into
    // QStrings within the loop.
    while (sqlite3_step(st) == SQLITE_ROW)
        out.append(
            {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
             QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))) + QStringLiteral("1-2-3")});
    // The statement goes first: sqlite3_close refuses to close a connection that still has one
    // open.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

// The best of five openings of the entry window on the book in dir, which must already exist. The
// settings and the registration of windows are set up once, outside the timing; closing the window
// is inside it.
double entryOpen(const QString& dir)
{
    AppState app;
    QTemporaryDir conf;
    Settings settings(conf.path());
    Context ctx{app, settings};
    app.APP_PATH = dir;
    app.DB_NAME = dir + "/NDATA.mdb";
    Program::registerWindows(ctx);
    return best(
        [&] {
            Forms::open("J_TOURO");
            // Handles the events that opening has queued, so that their work counts as part of the
            // opening.
            QCoreApplication::processEvents();
            for (QWidget* w : QApplication::topLevelWidgets())
                w->close();
            // processEvents does not carry out deferred deletions here, so any that closing has
            // posted are sent by hand. Otherwise closed windows could pile up from run to run and
            // outlive the app and settings they were opened with.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        5);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication a(argc, argv);
    // Answers every message box with OK, so that no run stops to wait for a user.
    MsgBox::setAnswerer([](const Message&) { return Message::AnsOk; });
    const QString appDir = QCoreApplication::applicationDirPath() + "/../app";
    const QString db = appDir + "/postal.db";
    // Missing data ends the program with 0, so a caller sees a skipped benchmark and not a failed
    // one.
    if (!QFileInfo::exists(db)) {
        std::printf("postal: %s is missing (scripts/build fetches the data); skipped\n", qPrintable(db));
        return 0;
    }
    PostalData data(db);
    std::printf("%-34s %9.1f MB (goal: at most 15 MB)\n", "postal.db", QFileInfo(db).size() / 1048576.0);

    const QStringList packages =
        QDir(QCoreApplication::applicationDirPath() + "/../postal").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // value(0) gives an empty string when no package folder is found, so the path can be built
    // before the check below. Without a package the conversion row is left out and the rest still
    // runs.
    const QString json = QCoreApplication::applicationDirPath() + "/../postal/" + packages.value(0) + "/package/json";
    if (!packages.isEmpty() && QFileInfo::exists(json)) {
        QTemporaryDir out;
        const double convert = best([&] {
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            // The converter runs as a process of its own, as cp does, so both times include
            // starting a process.
            p.start(QCoreApplication::applicationDirPath() + "/../nurabe-postal-convert",
                    {json, out.path() + "/postal.db"});
            p.waitForFinished(-1);
        });
        const double cp = best([&] { QProcess::execute("cp", {"-r", json, out.path() + "/copy"}); });
        std::printf("%-34s %9.1f ms  %-9s %9.1f ms  ratio %5.2f (goal: at most 10 s)\n", "conversion at build time",
                    convert, "cp -r", cp, convert / cp);
    }

    // One sample serves all three look-up timings, so their means can be compared.
    const auto places = samples(db, 2000);
    // In milliseconds, and shared by the timings through the lambda below. It keeps the slowest
    // look-up of all runs, while the mean comes from the best run: 40 ms over 2000 places is 0.020
    // ms each.
    double worst = 0;
    // Each look-up timed alone: the slowest matters as much as the mean.
    const auto each = [&](auto&& lookUp) {
        for (const auto& [code, address] : places) {
            QElapsedTimer t;
            t.start();
            lookUp(code, address);
            worst = std::max(worst, t.nsecsElapsed() / 1e6);
        }
    };
    const double byCode = best([&] { each([&](const QString& code, const QString&) { data.byCode(code); }); });
    std::printf("%-34s %9lld  %7.3f ms each, slowest %.3f ms (goal: at most 1 ms)\n", "code to address",
                static_cast<long long>(places.size()), byCode / places.size(), worst);
    // Cleared before each new timing, or a slow look-up from the last one would be reported again.
    worst = 0;
    int found = 0;
    // The first look in a city reads its towns; each timing below includes that.
    const double byAddress = best(
        [&] {
            // Set back inside the run, so that it counts the addresses of one pass and can be held
            // against the number of places.
            found = 0;
            // A new object knows no city yet, which data might after earlier look-ups. Only the
            // first address of a city pays for reading its towns, so the mean mixes both cases and
            // the slowest shows the cost of a first look.
            PostalData cold(db);
            each([&](const QString&, const QString& address) { found += !cold.byAddress(address).isEmpty(); });
        },
        1);
    std::printf("%-34s %9lld  %7.3f ms each, slowest %.3f ms (goal: at most 1 ms); %d found\n",
                "address to code, first in a city", static_cast<long long>(places.size()), byAddress / places.size(),
                worst, found);
    worst = 0;
    // Uses the object opened at the start, so what one run has read is there for the next.
    const double again = best([&] { each([&](const QString&, const QString& address) { data.byAddress(address); }); });
    std::printf("%-34s %9lld  %7.3f ms each, slowest %.3f ms (goal: at most 1 ms)\n", "address to code, city known",
                static_cast<long long>(places.size()), again / places.size(), worst);

    // Two empty books that differ only in the postal.db copied beside the second, so a gap between
    // the times comes from the data.
    QTemporaryDir without, with;
    QString err;
    Table::createEmpty(without.path() + "/NDATA.mdb", &err);
    Table::createEmpty(with.path() + "/NDATA.mdb", &err);
    QFile::copy(db, with.path() + "/postal.db");
    // The book without data is measured first, so the one-off costs of the program's first window
    // fall on it; taking the best of five keeps them out of the ratio.
    const double plain = entryOpen(without.path()), beside = entryOpen(with.path());
    std::printf("%-34s %9.1f ms  %-9s %9.1f ms  ratio %5.2f (goal: within noise of 1)\n",
                "entry window open, data beside", beside, "no data", plain, beside / plain);
    return 0;
}
