#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>

// WebDAV requests to one server, one at a time, each waited for: PROPFIND, REPORT, GET, PUT,
// DELETE. Credentials go with every request (Basic), only to the server's own origin and never
// over plain HTTP except to this machine; redirects are followed by hand within that origin,
// as Qt would turn a redirected PROPFIND into a GET without its body.
class DavClient {
public:
    struct Response {
        int status = 0; // HTTP status; 0 when no answer came
        QByteArray body;
        QByteArray etag;     // the ETag header, as sent
        QByteArray location; // the Location header, as sent
        QString error;       // why there was no answer, for the user
        bool ok() const { return status >= 200 && status < 300; }
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    DavClient(const QUrl& server, const QString& user, const QString& password);

    // A certificate the user trusts although no authority signed it: its SHA-256, in hex.
    void pinCertificate(const QByteArray& sha256Hex) { m_pinned = sha256Hex.toLower(); }
    // Why requests to this server may not be made at all (plain HTTP to another machine); empty
    // when they may.
    QString refusal() const;

    Response send(const QByteArray& method, const QUrl& url, const QByteArray& body = {}, const Headers& headers = {});
    int roundTrips() const { return m_roundTrips; }
    QUrl server() const { return m_server; }

private:
    bool sameOrigin(const QUrl& url) const;

    QUrl m_server;
    QByteArray m_authorization;
    QByteArray m_pinned;
    QNetworkAccessManager m_nam;
    int m_roundTrips = 0;
};
