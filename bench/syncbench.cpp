// Sync against Radicale on loopback: the first sync of a thousand and of ten thousand cards beside
// vdirsyncer (and at a thousand beside curl making the same multiget requests), the sync with
// nothing changed after it, and the peak memory of a first sync at growing sizes (each in a child
// of its own).
#include "PeakMemory.h"
#include "exchange/VCard.h"
#include "transfer/BookExchange.h"
#include "store/Database.h"
#include "store/Table.h"
#include "sync/CardDav.h"
#include "sync/DavClient.h"
#include "sync/Syncer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>

namespace {

QByteArray card(int i)
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-%1\r\nFN:試験 %1\r\nN:試験;%1;;;\r\n"
                          "X-PHONETIC-LAST-NAME:しけん\r\nX-PHONETIC-FIRST-NAME:%1\r\n"
                          "TEL;TYPE=CELL:090-0000-%2\r\nEMAIL:user%1@example.jp\r\n"
                          "ADR;TYPE=HOME:;;千代田一－一;千代田区;東京都;100-0001;\r\nBDAY:1990-01-01\r\nEND:VCARD\r\n")
        .arg(i)
        .arg(i, 4, 10, QLatin1Char('0'))
        .toUtf8();
}

class Radicale {
public:
    explicit Radicale(int cards)
    {
        QFile users(m_dir.path() + "/users");
        users.open(QIODevice::WriteOnly);
        users.write("alice:secret\n");
        users.close();
        // The cards written straight into the server's folder: storing them one request at a time
        // would take a minute.
        const QString book = m_dir.path() + "/storage/collection-root/alice/contacts";
        QDir().mkpath(book);
        QFile props(book + "/.Radicale.props");
        props.open(QIODevice::WriteOnly);
        props.write(R"({"D:displayname": "contacts", "tag": "VADDRESSBOOK"})");
        props.close();
        for (int i = 0; i < cards; ++i) {
            QFile f(book + QStringLiteral("/card-%1.vcf").arg(i));
            f.open(QIODevice::WriteOnly);
            f.write(card(i));
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        m_port = probe.serverPort();
        probe.close();
        start();
    }
    ~Radicale()
    {
        m_proc.kill();
        m_proc.waitForFinished();
    }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/alice/contacts/").arg(m_port)); }
    // A server meeting its cards for the first time: a new process, its cache of them gone.
    void restartCold()
    {
        m_proc.kill();
        m_proc.waitForFinished();
        QDir(m_dir.path() + "/storage/collection-root/alice/contacts/.Radicale.cache").removeRecursively();
        start();
    }

private:
    void start()
    {
        // Its log goes to a file: a pipe nobody reads while a client runs (this process waits on
        // vdirsyncer) fills after a few hundred requests and stops the server mid-answer.
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.setStandardOutputFile(m_dir.path() + "/radicale.log", QIODevice::Append);
        m_proc.start("/usr/bin/python3",
                     {"-m", "radicale", "--config", "", "--server-hosts", QString("127.0.0.1:%1").arg(m_port),
                      "--auth-type", "htpasswd", "--auth-htpasswd-filename", m_dir.path() + "/users",
                      "--auth-htpasswd-encryption", "plain", "--rights-type", "owner_only",
                      "--storage-filesystem-folder", m_dir.path() + "/storage"});
        for (int i = 0; i < 200; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            if (s.waitForConnected(50))
                break;
            QThread::msleep(50);
        }
    }

    QTemporaryDir m_dir;
    QProcess m_proc;
    int m_port = 0;
};

Syncer::Outcome syncInto(const QString& book, const QUrl& url, int* roundTrips = nullptr)
{
    Database::Failure why;
    const auto db = Database::open(book, QString(), Database::Shared, &why);
    DavClient client(url, "alice", "secret");
    Syncer::Options o;
    o.collection = url;
    const Syncer::Outcome out = Syncer::run(*db, client, o);
    if (roundTrips)
        *roundTrips = client.roundTrips();
    return out;
}

QString freshBook(const QTemporaryDir& dir, int run)
{
    const QString path = dir.path() + QStringLiteral("/book-%1.mdb").arg(run);
    QString err;
    Table::createEmpty(path, &err);
    return path;
}

// The first sync of n cards, in this process alone: the peak memory over the baseline.
int memoryChild(int n)
{
    Radicale server(n);
    QTemporaryDir dir;
    const QString book = freshBook(dir, 0);
    {
        // The server's own first look at its folder, and our libraries loaded, before the baseline.
        DavClient warm(server.url(), "alice", "secret");
        CardDav::Changes all;
        QString error;
        CardDav::listAll(warm, server.url(), &all, &error);
    }
    const long before = peakKb();
    const Syncer::Outcome o = syncInto(book, server.url());
    std::printf("%ld %ld %d\n", before, peakKb(), o.addedHere);
    return 0;
}

// The best of `runs` first syncs by vdirsyncer of the collection into an empty folder, and of the
// sync after each with nothing changed, in milliseconds; 0 when it cannot run. `before` runs ahead
// of each (a server made cold); `local` are cards put in the folder first, for it to upload.
double vdirsyncerFirstSync(const QTemporaryDir& dir, const QUrl& url, int runs, double* unchanged,
                           const std::function<void()>& before = {}, const QList<QByteArray>& local = {})
{
    double best = 0;
    *unchanged = 0;
    for (int run = 0; run < runs; ++run) {
        const QString base = dir.path() + QStringLiteral("/vdir-%1").arg(run);
        QDir(base).removeRecursively();
        QDir().mkpath(base + "/cards");
        QDir().mkpath(base + "/status");
        QFile config(base + "/config");
        config.open(QIODevice::WriteOnly);
        config.write(QString("[general]\nstatus_path = \"%1/status/\"\n[pair p]\na = \"cards\"\nb = \"server\"\n"
                             "collections = null\n[storage cards]\ntype = \"filesystem\"\npath = \"%1/cards/\"\n"
                             "fileext = \".vcf\"\n[storage server]\ntype = \"carddav\"\nurl = \"%2\"\n"
                             "username = \"alice\"\npassword = \"secret\"\n")
                         .arg(base, url.toString())
                         .toUtf8());
        config.close();
        const auto vdirsyncer = [&](const QString& verb) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.setStandardOutputFile(base + "/vdirsyncer.log");
            // A question vdirsyncer asks is answered by nothing, not waited on for ever.
            p.setStandardInputFile(QProcess::nullDevice());
            p.start("vdirsyncer", {"-c", base + "/config", verb});
            const bool ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            if (!ok) {
                // Why, in its own words: the end of what it said.
                QFile log(base + "/vdirsyncer.log");
                log.open(QIODevice::ReadOnly);
                std::fprintf(stderr, "vdirsyncer %s failed:\n%s\n", qPrintable(verb), log.readAll().right(1500).constData());
            }
            return ok;
        };
        if (!vdirsyncer("discover"))
            return 0;
        for (int i = 0; i < local.size(); ++i) {
            QFile f(base + QStringLiteral("/cards/local-%1.vcf").arg(i));
            f.open(QIODevice::WriteOnly);
            f.write(local[i]);
        }
        if (before)
            before();
        QElapsedTimer t;
        t.start();
        if (!vdirsyncer("sync"))
            return 0;
        const double ms = t.nsecsElapsed() / 1e6;
        best = run == 0 ? ms : std::min(best, ms);
        t.restart();
        if (!vdirsyncer("sync"))
            return 0;
        const double again = t.nsecsElapsed() / 1e6;
        *unchanged = run == 0 ? again : std::min(*unchanged, again);
        QDir(base).removeRecursively();
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (QProcess::execute("/usr/bin/python3", {"-c", "import radicale"}) != 0) {
        std::printf("sync: Radicale (python3-radicale) is not installed; skipped\n");
        return 0;
    }
    if (args.size() == 2 && args[0] == "--memory-child")
        return memoryChild(args[1].toInt());

    // At a thousand cards and at ten times that: ours beside vdirsyncer in the same run, and at
    // a thousand beside curl too.
    // --cold-only: the cold server and the upload alone, the slow rows to look at on their own.
    const bool coldOnly = args.contains("--cold-only");
    for (const int n : {1000, 10000}) {
        if (coldOnly)
            break;
        const int runs = n > 1000 ? 2 : 3;
        Radicale server(n);
        QTemporaryDir dir;
        // Everything the server has, listed once, so that both sides meet a server with its cache
        // built.
        QStringList hrefs;
        {
            DavClient warm(server.url(), "alice", "secret");
            CardDav::Changes all;
            QString error;
            CardDav::listAll(warm, server.url(), &all, &error);
            hrefs = all.changed.keys();
        }
        double ours = 1e18;
        int added = 0;
        for (int run = 0; run < runs; ++run) {
            const QString book = freshBook(dir, run);
            QElapsedTimer t;
            t.start();
            added = syncInto(book, server.url()).addedHere;
            ours = std::min(ours, t.nsecsElapsed() / 1e6);
        }
        if (n == 1000) {
            // curl: the same multiget requests, batch by batch, as a script would make them.
            double curl = 1e18;
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer t;
                t.start();
                for (qsizetype at = 0; at < hrefs.size(); at += 50) {
                    QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?>
<c:addressbook-multiget xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav"><d:prop><d:getetag/><c:address-data/></d:prop>)";
                    for (const QString& h : hrefs.mid(at, 50))
                        body += "<d:href>" + h.toUtf8() + "</d:href>";
                    body += "</c:addressbook-multiget>";
                    QProcess p;
                    p.setStandardOutputFile(QProcess::nullDevice());
                    p.start("curl", {"-s", "-u", "alice:secret", "-X", "REPORT", "-H", "Depth: 1", "-H",
                                     "Content-Type: application/xml", "--data-binary", "@-", server.url().toString()});
                    p.write(body);
                    p.closeWriteChannel();
                    p.waitForFinished(-1);
                }
                curl = std::min(curl, t.nsecsElapsed() / 1e6);
            }
            std::printf("%-34s %9d  ours %9.1f ms  %-10s %9.1f ms  ratio %5.2f (goal: at most 1.5)\n",
                        "first sync from Radicale", added, ours, "curl", curl, ours / curl);
        }
        // The sync after, with nothing changed on either side.
        int trips = 0;
        QElapsedTimer t;
        t.start();
        syncInto(dir.path() + "/book-0.mdb", server.url(), &trips);
        const double unchanged = t.nsecsElapsed() / 1e6;
        // vdirsyncer, another CardDAV client, making the same first sync into an empty folder.
        double vdirUnchanged = 0;
        if (const double vdir = vdirsyncerFirstSync(dir, server.url(), runs, &vdirUnchanged); vdir > 0) {
            std::printf("%-34s %9d  ours %9.1f ms  %-10s %9.1f ms  ratio %5.2f (goal: at most 0.2)\n",
                        "first sync from Radicale", added, ours, "vdirsyncer", vdir, ours / vdir);
            std::printf("%-34s %9d  ours %9.1f ms  %-10s %9.1f ms  ratio %5.2f; round trips %d (goal: at most 2)\n",
                        "sync with nothing changed", n, unchanged, "vdirsyncer", vdirUnchanged,
                        unchanged / vdirUnchanged, trips);
        } else {
            std::printf("first sync: vdirsyncer is not installed (or failed); its comparison skipped\n");
            std::printf("%-34s %9d  ours %9.1f ms  round trips %d (goal: at most 2)\n", "sync with nothing changed", n,
                        unchanged, trips);
        }
        std::fflush(stdout);
    }

    // A server that has not read its 10 000 cards yet (a new process, its cache gone), for each
    // client in turn: its first answer comes only after it has read them all.
    {
        constexpr int n = 10000;
        Radicale server(n);
        QTemporaryDir dir;
        // What any client waits for first: the server's own listing of hrefs and ETags, asked by
        // curl of a cold server. No first sync can take less.
        server.restartCold();
        QElapsedTimer t;
        t.start();
        {
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            p.start("curl", {"-s", "-u", "alice:secret", "-X", "PROPFIND", "-H", "Depth: 1", "-H",
                             "Content-Type: application/xml", "--data-binary",
                             R"(<?xml version="1.0" encoding="utf-8"?><d:propfind xmlns:d="DAV:"><d:prop><d:getetag/></d:prop></d:propfind>)",
                             server.url().toString()});
            p.waitForFinished(-1);
        }
        const double listing = t.nsecsElapsed() / 1e6;
        server.restartCold();
        t.restart();
        const Syncer::Outcome o = syncInto(freshBook(dir, 0), server.url());
        const double ours = t.nsecsElapsed() / 1e6;
        double unchanged = 0;
        const double vdir = vdirsyncerFirstSync(dir, server.url(), 1, &unchanged, [&] { server.restartCold(); });
        std::printf("%-34s %9d  ours %9.1f ms  %-10s %9.1f ms  ratio %5.2f (the server's own listing)\n",
                    "first sync, cold Radicale", o.addedHere, ours, "curl", listing, ours / listing);
        if (vdir > 0)
            std::printf("%-34s %9d  ours %9.1f ms  %-10s %9.1f ms  ratio %5.2f (goal: at most 0.2; the listing "
                        "alone %.2f)\n",
                        "first sync, cold Radicale", o.addedHere, ours, "vdirsyncer", vdir, ours / vdir, listing / vdir);
        else
            std::printf("%-34s %9d  ours %9.1f ms  (vdirsyncer is not installed or failed)\n",
                        "first sync, cold Radicale", o.addedHere, ours);
        std::fflush(stdout);
    }
    // The first upload: 2 000 new records to an empty collection, beside vdirsyncer uploading
    // the same cards from its folder.
    {
        constexpr int n = 2000;
        QTemporaryDir dir;
        QList<QByteArray> cards;
        const QString book = freshBook(dir, 0);
        {
            Database::Failure why;
            const auto db = Database::open(book, QString(), Database::Shared, &why);
            BookExchange::Importer importer(*db);
            for (int i = 0; i < n; ++i) {
                const Contact c = VCard::read(card(i)).contacts.value(0);
                importer.add(c);
                // The same cards for vdirsyncer, with their UIDs (a server refuses a card without one).
                cards << card(i);
            }
            importer.commit();
        }
        double ours = 0;
        int sent = 0;
        {
            Radicale empty(0);
            QElapsedTimer t;
            t.start();
            sent = syncInto(book, empty.url()).addedThere;
            ours = t.nsecsElapsed() / 1e6;
        }
        // What the server alone takes: curl sending the same cards one after another, a process
        // and a connection a card (one connection for them all stalled in Radicale after some
        // hundreds, both sides waiting; the processes' own cost is counted against curl).
        double curl = 0;
        {
            Radicale empty(0);
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < n; ++i) {
                QProcess p;
                p.setStandardOutputFile(QProcess::nullDevice());
                p.start("curl", {"-s", "-u", "alice:secret", "-X", "PUT", "-H", "Content-Type: text/vcard; charset=utf-8",
                                 "-H", "If-None-Match: *", "--data-binary", "@-",
                                 empty.url().toString() + QStringLiteral("card-%1.vcf").arg(i)});
                p.write(cards[i]);
                p.closeWriteChannel();
                p.waitForFinished(-1);
            }
            curl = t.nsecsElapsed() / 1e6;
        }
        std::printf("%-34s %9d  ours %9.1f ms  %-10s %9.1f ms  ratio %5.2f (the server's own pace)\n",
                    "first upload to an empty collection", sent, ours, "curl", curl, ours / curl);
        Radicale empty(0);
        double unchanged = 0;
        const double vdir = vdirsyncerFirstSync(dir, empty.url(), 1, &unchanged, {}, cards);
        if (vdir > 0)
            std::printf("%-34s %9d  ours %9.1f ms  %-10s %9.1f ms  ratio %5.2f (goal: at most 0.5; curl's alone "
                        "%.2f)\n",
                        "first upload to an empty collection", sent, ours, "vdirsyncer", vdir, ours / vdir, curl / vdir);
        else
            std::printf("%-34s %9d  ours %9.1f ms  (vdirsyncer is not installed or failed)\n",
                        "first upload to an empty collection", sent, ours);
        std::fflush(stdout);
    }

    for (int size : {250, 500, 1000}) {
        if (coldOnly)
            break;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--memory-child", QString::number(size)});
        child.waitForFinished(-1);
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        if (f.size() == 3)
            std::printf("%-34s %9d  peak %7.1f MB over a baseline of %.1f MB\n", "first sync memory", f[2].toInt(),
                        (f[1].toLong() - f[0].toLong()) / 1024.0, f[0].toLong() / 1024.0);
    }
    return 0;
}
