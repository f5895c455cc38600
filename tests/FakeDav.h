#pragma once

// A CardDAV server that says what a test tells it to: on a loopback port, one request per
// connection, each handed to `answer`, which gives the whole answer as bytes (or none, to hold
// the connection open until `release`). What every request was is kept for the test to look at.
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

class FakeDav : public QObject {
public:
    struct Request {
        QByteArray method, path, headers, body;
    };
    std::function<QByteArray(const Request&)> answer;
    // An answer that never ends: `piece` written again and again after `head`, until the client
    // hangs up (or a gigabyte has gone).
    QByteArray streamHead, streamPiece;
    qint64 streamed = 0; // what went of it before the client hung up
    QList<Request> requests;

    FakeDav()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        });
    }
    QString url(const QString& path = QStringLiteral("/book/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // Answers the held connections.
    void release(const QByteArray& answer)
    {
        for (const QPointer<QTcpSocket>& s : std::exchange(m_held, {}))
            if (s) {
                s->write(answer);
                s->disconnectFromHost();
            }
    }
    static QByteArray status(int code, const QByteArray& body = {}, const QByteArray& headers = {})
    {
        return "HTTP/1.1 " + QByteArray::number(code) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n" + headers + "\r\n" + body;
    }
    static QByteArray multistatus(const QByteArray& inner)
    {
        return status(207,
                      R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">)" +
                          inner + "</d:multistatus>",
                      "Content-Type: application/xml\r\n");
    }

private:
    void read(QTcpSocket* s)
    {
        QByteArray& in = m_in[s];
        in += s->readAll();
        const qsizetype end = in.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = in.first(end);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (in.size() < end + 4 + length)
            return;
        const QList<QByteArray> first = head.first(head.indexOf('\r')).split(' ');
        Request r{first.value(0), first.value(1), head, in.mid(end + 4, length)};
        m_in.remove(s);
        requests << r;
        if (!streamHead.isEmpty()) {
            s->write(streamHead);
            auto sent = std::make_shared<qint64>(0);
            connect(s, &QTcpSocket::bytesWritten, s, [this, s, sent](qint64 n) {
                *sent += n;
                streamed = *sent;
                if (s->bytesToWrite() < streamPiece.size() && *sent < (qint64(1) << 30))
                    s->write(streamPiece);
            });
            return;
        }
        const QByteArray out = answer ? answer(r) : status(500);
        if (out.isEmpty()) {
            m_held << s;
            return;
        }
        s->write(out);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_in;
    QList<QPointer<QTcpSocket>> m_held;
};
