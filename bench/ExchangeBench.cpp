// vCard and CSV out of the book and into it, beside the shell and cp on the same records.
#include "BenchBook.h"
#include "Subjects.h"

#include "Best.h"
#include "PeakMemory.h"
#include "exchange/CsvDialect.h"
#include "exchange/VCard.h"
#include "platform/Form.h"
#include "store/Collation.h"
#include "store/Database.h"
#include "store/Statements.h"
#include "store/Table.h"
#include "transfer/BookExchange.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

namespace {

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

} // namespace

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
