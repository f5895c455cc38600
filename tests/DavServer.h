#pragma once

// A real CardDAV server started on a free loopback port over a throwaway folder: Debian's
// Radicale, or xandikos when NURABE_DAV_SERVER says so (it has no users and no TLS of its own,
// no rule on UIDs, and keeps its cards in git); and a phone played with plain HTTP requests.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kPhoneCard = "BEGIN:VCARD\r\n"
                              "VERSION:3.0\r\n"
                              "UID:phone-1\r\n"
                              "FN:佐藤 花子\r\n"
                              "N:佐藤;花子;;;\r\n"
                              "X-PHONETIC-LAST-NAME:さとう\r\n"
                              "X-PHONETIC-FIRST-NAME:はなこ\r\n"
                              "TEL;TYPE=CELL:090-1111-2222\r\n"
                              "EMAIL;TYPE=INTERNET:hanako@example.jp\r\n"
                              "BDAY:1990-05-06\r\n"
                              "PHOTO;ENCODING=b;TYPE=JPEG:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJC\r\n"
                              " UmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
                              "P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3\r\n"
                              "X-SOCIALPROFILE;TYPE=twitter:hanako\r\n"
                              "END:VCARD\r\n";

// The server on a port of its own; stopped and started again over the same folder.
class Server {
public:
    static bool xandikos() { return qEnvironmentVariable("NURABE_DAV_SERVER") == "xandikos"; }
    static QString name() { return xandikos() ? "xandikos" : "Radicale"; }

    explicit Server(bool tls = false) : m_tls(tls)
    {
        if (tls) {
            // A certificate of its own, signed by nobody.
            QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                          m_dir.path() + "/key.pem", "-out", m_dir.path() + "/cert.pem", "-days", "2",
                                          "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        }
        QFile users(m_dir.path() + "/users");
        users.open(QIODevice::WriteOnly);
        users.write("alice:secret\n");
        users.close();
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        m_port = probe.serverPort();
        probe.close();
        start();
    }
    ~Server() { stop(); }

    static bool available()
    {
        return QProcess::execute("/usr/bin/python3", {"-c", xandikos() ? "import xandikos" : "import radicale"}) == 0;
    }

    void start()
    {
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        if (xandikos()) {
            // Killed while it committed a card to its git store, xandikos leaves lock files there
            // (the index's, an object's) and answers writes with 500 until they are cleared, as
            // its keeper would after a crash.
            for (QDirIterator it(m_dir.path() + "/storage", {"*.lock"}, QDir::Files | QDir::Hidden,
                                 QDirIterator::Subdirectories);
                 it.hasNext();)
                QFile::remove(it.next());
            m_proc.start("/usr/bin/python3",
                         {"-m", "xandikos.web", "-d", m_dir.path() + "/storage", "--autocreate",
                          "--current-user-principal", "/alice/", "-l", "127.0.0.1", "-p", QString::number(m_port)});
            waitForPort();
            return;
        }
        QStringList args = {"-m",
                            "radicale",
                            "--config",
                            "",
                            "--server-hosts",
                            QString("127.0.0.1:%1").arg(m_port),
                            "--auth-type",
                            "htpasswd",
                            "--auth-htpasswd-filename",
                            m_dir.path() + "/users",
                            "--auth-htpasswd-encryption",
                            "plain",
                            "--rights-type",
                            "owner_only",
                            "--storage-filesystem-folder",
                            m_dir.path() + "/storage"};
        if (m_tls)
            args << "--server-ssl"
                 << "True"
                 << "--server-certificate" << m_dir.path() + "/cert.pem"
                 << "--server-key" << m_dir.path() + "/key.pem";
        m_proc.start("/usr/bin/python3", args);
        waitForPort();
    }
    // Up to 30 s: a busy machine, a sanitizer's suites beside this one.
    void waitForPort()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && m_proc.state() != QProcess::NotRunning) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            if (s.waitForConnected(50))
                return;
            QTest::qWait(50);
        }
        qFatal("%s did not start within 30 s: %s", qPrintable(name()), m_proc.readAll().constData());
    }
    void stop()
    {
        m_proc.kill();
        m_proc.waitForFinished();
    }
    // The address book: xandikos keeps the user's home itself at /alice/contacts/.
    static QString bookPath() { return xandikos() ? "/alice/contacts/book/" : "/alice/contacts/"; }
    QUrl url(const QString& path = bookPath()) const
    {
        return QUrl(QString("%1://127.0.0.1:%2%3").arg(m_tls ? "https" : "http").arg(m_port).arg(path));
    }
    QByteArray fingerprint() const
    {
        return QSslCertificate::fromPath(m_dir.path() + "/cert.pem")
            .value(0)
            .digest(QCryptographicHash::Sha256)
            .toHex();
    }
    int cardFiles() const
    {
        return int(QDir(m_dir.path() +
                        (xandikos() ? "/storage/alice/contacts/book" : "/storage/collection-root/alice/contacts"))
                       .entryList({"*.vcf"})
                       .size());
    }

private:
    bool m_tls;
    QTemporaryDir m_dir;
    QProcess m_proc;
    int m_port = 0;
};

// The phone: plain requests, nothing of ours.
struct Phone {
    explicit Phone(const QUrl& server) : base(server) {}
    QNetworkAccessManager nam;
    QUrl base;
    struct Answer {
        int status;
        QByteArray body, etag;
    };
    Answer send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                const QList<QPair<QByteArray, QByteArray>>& headers = {})
    {
        QNetworkRequest r(base.resolved(QUrl(path)));
        r.setRawHeader("Authorization", "Basic " + QByteArray("alice:secret").toBase64());
        if (!body.isEmpty()) // PROPFIND and MKCOL bodies; a card says what it is itself
            r.setRawHeader("Content-Type", "application/xml; charset=utf-8");
        for (const auto& [k, v] : headers)
            r.setRawHeader(k, v);
        QNetworkReply* reply = nam.sendCustomRequest(r, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                 reply->rawHeader("ETag")};
        reply->deleteLater();
        return a;
    }
    void makeBook()
    {
        const int s = send("MKCOL", "",
                           R"(<?xml version="1.0"?><d:mkcol xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">)"
                           R"(<d:set><d:prop><d:resourcetype><d:collection/><c:addressbook/></d:resourcetype>)"
                           R"(<d:displayname>連絡先</d:displayname></d:prop></d:set></d:mkcol>)")
                          .status;
        if (s != 201)
            qFatal("MKCOL: %d", s);
    }
    int put(const QString& name, const QByteArray& card)
    {
        return send("PUT", name, card, {{"Content-Type", "text/vcard"}}).status;
    }
    QByteArray get(const QString& name) { return send("GET", name).body; }
    // Every card on the server, by its file name.
    QMap<QString, QByteArray> cards()
    {
        const Answer a =
            send("PROPFIND", "", R"(<d:propfind xmlns:d="DAV:"><d:prop><d:getetag/></d:prop></d:propfind>)",
                 {{"Depth", "1"}});
        QMap<QString, QByteArray> out;
        static const QRegularExpression href("<(?:\\w+:)?href>([^<]*\\.vcf)</(?:\\w+:)?href>");
        for (auto it = href.globalMatch(QString::fromUtf8(a.body)); it.hasNext();) {
            const QString name = QUrl::fromPercentEncoding(it.next().captured(1).toUtf8()).section('/', -1);
            out.insert(name, get(name));
        }
        return out;
    }
};

QString field(const QByteArray& card, const QByteArray& property)
{
    for (const QByteArray& line : QByteArray(card).replace("\r\n ", "").split('\n'))
        if (line.startsWith(property))
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    return {};
}

// What happens to the phone's card on each side, and what both sides hold after a sync: the
// table the sync tests play with each kind of phone.
inline void pairingTable()
{
    QTest::addColumn<QString>("here");  // what happens to the phone's card in the book
    QTest::addColumn<QString>("there"); // and on the phone
    QTest::addColumn<bool>("kept");     // the card on both sides afterwards
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("email");
    QTest::addColumn<int>("conflicts");
    QTest::newRow("nothing") << ""
                             << "" << true << "090-1111-2222"
                             << "hanako@example.jp" << 0;
    QTest::newRow("edit here") << "mobile"
                               << "" << true << "080-0000-0001"
                               << "hanako@example.jp" << 0;
    QTest::newRow("edit there") << ""
                                << "email" << true << "090-1111-2222"
                                << "new@example.jp" << 0;
    QTest::newRow("different fields both sides") << "mobile"
                                                 << "email" << true << "080-0000-0001"
                                                 << "new@example.jp" << 0;
    QTest::newRow("same field both sides") << "mobile"
                                           << "mobile" << true << "070-9999-9999"
                                           << "hanako@example.jp" << 1;
    QTest::newRow("delete here") << "delete"
                                 << "" << false << ""
                                 << "" << 0;
    QTest::newRow("delete there") << ""
                                  << "delete" << false << ""
                                  << "" << 0;
    QTest::newRow("delete here, edit there") << "delete"
                                             << "email" << true << "090-1111-2222"
                                             << "new@example.jp" << 0;
    QTest::newRow("edit here, delete there") << "mobile"
                                             << "delete" << true << "080-0000-0001"
                                             << "hanako@example.jp" << 0;
}

} // namespace
