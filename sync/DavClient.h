#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

// WebDAV requests to one server, each waited for (or one sent ahead while the caller works):
// PROPFIND, REPORT, GET, PUT, DELETE. Credentials go with every request (Basic), only to the server's own origin and
// never over plain HTTP except to this machine; redirects are followed by hand within that origin, as Qt would turn a
// redirected PROPFIND into a GET without its body.
class DavClient {
public:
    struct Response {
        int status = 0; // HTTP status; 0 when no answer came
        QByteArray body;
        QByteArray etag;       // the ETag header, as sent
        QByteArray location;   // the Location header, as sent
        QString error;         // why there was no answer, for the user
        bool tooLarge = false; // the answer passed kMaxAnswer and was given up
        bool ok() const { return status >= 200 && status < 300; }
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // Far past a listing of 50 000 cards or a batch of cards with photos; an answer past it is
    // given up, so that a server cannot make a sync hold more.
    static constexpr qint64 kMaxAnswer = 16 * 1024 * 1024;
    // An ETag goes back to the server as a header: one with a line break or another control
    // character would add headers of the server's choosing, and is taken as none.
    static QByteArray validEtag(const QByteArray& etag);

    DavClient(const QUrl& server, const QString& user, const QString& password);

    // A certificate the user trusts although no authority signed it: its SHA-256, in hex.
    void pinCertificate(const QByteArray& sha256Hex) { m_pinned = sha256Hex.toLower(); }
    // Why requests to this server may not be made at all (plain HTTP to another machine); empty
    // when they may.
    QString refusal() const;

    Response send(const QByteArray& method, const QUrl& url, const QByteArray& body = {}, const Headers& headers = {});

    // The same in two halves: a request sent, and later its answer waited for, so that the caller
    // can work on the previous answer meanwhile (Qt's HTTP runs on a thread of its own). Every
    // request started must be finished.
    class Pending {
        friend class DavClient;
        QNetworkReply* reply = nullptr;
        QByteArray method, body;
        Headers headers;
        QUrl url;
        QString error; // refused before anything was sent
        int hop = 0;
        std::shared_ptr<QByteArray> received; // the answer as it arrives, counted against kMaxAnswer
        QElapsedTimer sent;                   // since the request went: Qt sends it again itself when a server hangs up
    };
    Pending start(const QByteArray& method, const QUrl& url, const QByteArray& body = {}, const Headers& headers = {});
    Response finish(Pending& pending);
    int roundTrips() const { return m_roundTrips; }

    // Waiting under a window: the window keeps taking input (its own controls are the caller's to
    // guard), and `waiting(true)` is called when an answer is awaited, `waiting(false)` after.
    void setInteractive(std::function<void(bool)> waiting) { m_waiting = std::move(waiting); }
    // Gives up the answer awaited now and every later request, each failing with a word to say so.
    void cancel();
    bool cancelled() const { return m_cancelled; }
    // An answer that makes no progress for this long is given up.
    static constexpr int kStallMs = 20000;
    // A listing of a whole collection: a server reads every card before its first byte (Radicale
    // meeting 10 000 cards for the first time took more than 20 s), so it is waited for longer.
    static constexpr int kListingStallMs = 180000;
    // The first listing of a collection the server has never been asked for: it reads and
    // hashes every card before its first byte (Radicale, cold, with 10 000: more than 180 s). It
    // holds the hrefs and ETags alone, so once it starts it is soon done.
    static constexpr int kFirstListingStallMs = 15 * 60 * 1000;
    // The requests made while one of these lives are waited for `ms` without progress.
    class Patience {
    public:
        Patience(DavClient& client, int ms) : m_client(client), m_before(std::exchange(client.m_stallMs, ms)) {}
        ~Patience() { m_client.m_stallMs = m_before; }
        Patience(const Patience&) = delete;
        Patience& operator=(const Patience&) = delete;

    private:
        DavClient& m_client;
        int m_before;
    };
    QUrl server() const { return m_server; }

private:
    bool sameOrigin(const QUrl& url) const;
    void launch(Pending& p);

    QUrl m_server;
    QByteArray m_authorization;
    QByteArray m_pinned;
    QNetworkAccessManager m_nam;
    int m_roundTrips = 0;
    std::function<void(bool)> m_waiting;
    QNetworkReply* m_current = nullptr;
    bool m_cancelled = false;
    int m_stallMs = kStallMs;
};
