#include "sync/DavClient.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>

namespace {

constexpr int kRedirects = 5;
constexpr qint64 kReadBuffer = 256 * 1024;

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

} // namespace

DavClient::DavClient(const QUrl& server, const QString& user, const QString& password) : m_server(server)
{
    m_authorization = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
    m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QByteArray DavClient::validEtag(const QByteArray& etag)
{
    const bool control = std::any_of(etag.begin(), etag.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7F; });
    return control ? QByteArray() : etag;
}

QString DavClient::refusal() const
{
    if (!m_server.isValid() || m_server.host().isEmpty())
        return QStringLiteral("サーバーのアドレスが正しくありません。");
    // A password in the address would be kept with it (in the settings, in the book).
    if (!m_server.userInfo().isEmpty())
        return QStringLiteral(
            "アドレスにユーザー名やパスワードを含めないでください（https://ユーザー:パスワード@… の形は使えません）。"
            "ユーザー名とパスワードはそれぞれの欄に入力してください。");
    if (m_server.scheme() == QLatin1String("https"))
        return {};
    if (m_server.scheme() == QLatin1String("http") && isLoopback(m_server))
        return {};
    // The password would cross the network readable by anyone on the way.
    return QStringLiteral(
        "https:// で始まるアドレスを指定してください（http:// はこのコンピューターの中のサーバーにだけ使えます）。");
}

bool DavClient::sameOrigin(const QUrl& url) const
{
    return url.scheme() == m_server.scheme() && url.host() == m_server.host() &&
           url.port(m_server.scheme() == QLatin1String("https") ? 443 : 80) ==
               m_server.port(m_server.scheme() == QLatin1String("https") ? 443 : 80);
}

DavClient::Response DavClient::send(const QByteArray& method, const QUrl& target, const QByteArray& body,
                                    const Headers& headers)
{
    Pending p = start(method, target, body, headers);
    return finish(p);
}

DavClient::Pending DavClient::start(const QByteArray& method, const QUrl& target, const QByteArray& body,
                                    const Headers& headers)
{
    Pending p;
    p.method = method;
    p.body = body;
    p.headers = headers;
    if (const QString why = refusal(); !why.isEmpty()) {
        p.error = why;
        return p;
    }
    p.url = m_server.resolved(target);
    launch(p);
    return p;
}

void DavClient::launch(Pending& p)
{
    if (m_cancelled) {
        p.error = QStringLiteral("キャンセルしました。");
        return;
    }
    if (!sameOrigin(p.url)) {
        p.error = QStringLiteral("サーバーが別のアドレス（%1）へ転送しました。").arg(p.url.host());
        return;
    }
    QNetworkRequest request(p.url);
    request.setRawHeader("Authorization", m_authorization);
    p.sent.start();
    for (const auto& [name, value] : p.headers)
        request.setRawHeader(name, value);
    if (!p.body.isEmpty() && !request.hasRawHeader("Content-Type"))
        request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    QNetworkReply* reply = m_nam.sendCustomRequest(request, p.method, p.body);
    ++m_roundTrips;
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [this, reply](const QList<QSslError>& errors) {
        // A pinned certificate stands in for an authority, for exactly that certificate.
        const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
        if (!m_pinned.isEmpty() && !peer.isNull() && peer.digest(QCryptographicHash::Sha256).toHex() == m_pinned)
            reply->ignoreSslErrors(errors);
    });
    // Counted as it arrives, whatever the framing: an answer sent in chunks has no length to refuse
    // it by, and Qt would otherwise hold an answer of any size. A small read buffer makes Qt stop
    // reading from the server until the bytes are taken here.
    p.received = std::make_shared<QByteArray>();
    // Set again once the request is under way: Qt's HTTP thread takes no size set before it
    // started, and would read a body sent in chunks as fast as it comes (a gigabyte, once). A
    // request with a body starts on the next turn of the event loop; this call, queued after that
    // start, reaches the HTTP thread right behind it, before any answer can. (Set when the request
    // had been sent, it came as late as a busy machine made it: 200 MB had been read by then.)
    reply->setReadBufferSize(kReadBuffer);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReadBuffer); }, Qt::QueuedConnection);
    const auto tooLarge = [reply, got = p.received] {
        got->clear();
        got->squeeze();
        reply->setProperty("tooLarge", true);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, got = p.received, tooLarge] {
        got->append(reply->readAll());
        if (got->size() > kMaxAnswer)
            tooLarge();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [tooLarge](qint64, qint64 total) {
        if (total > kMaxAnswer)
            tooLarge();
    });
    p.reply = reply;
}

void DavClient::cancel()
{
    m_cancelled = true;
    if (m_current)
        m_current->abort();
}

DavClient::Response DavClient::finish(Pending& p)
{
    for (;;) {
        Response r;
        QNetworkReply* reply = std::exchange(p.reply, nullptr);
        if (!reply) {
            r.error = p.error;
            return r;
        }
        if (m_cancelled && !reply->isFinished())
            reply->abort();
        if (!reply->isFinished()) {
            // Given up when nothing arrives for a while, however long a large answer takes.
            QEventLoop loop;
            QTimer stalled;
            stalled.setSingleShot(true);
            stalled.setTimerType(Qt::PreciseTimer); // the time said is the time waited
            QObject::connect(&stalled, &QTimer::timeout, reply, [reply] {
                reply->setProperty("stalled", true);
                reply->abort();
            });
            const auto progress = [&stalled, this] { stalled.start(m_stallMs); };
            QObject::connect(reply, &QNetworkReply::downloadProgress, &stalled, progress);
            QObject::connect(reply, &QNetworkReply::uploadProgress, &stalled, progress);
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            stalled.start(m_stallMs);
            m_current = reply;
            if (m_waiting)
                m_waiting(true);
            loop.exec(m_waiting ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
            if (m_waiting)
                m_waiting(false);
            m_current = nullptr;
        }
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An answer given up was closed: there is nothing more to read from it.
        if (reply->isOpen())
            p.received->append(reply->readAll());
        r.body = std::move(*p.received);
        r.etag = validEtag(reply->rawHeader("ETag"));
        r.location = reply->rawHeader("Location");
        if (reply->property("tooLarge").toBool()) {
            r = Response();
            r.tooLarge = true;
            r.error = QStringLiteral("サーバーの応答が大きすぎます（%1 MB を超えています）。").arg(kMaxAnswer >> 20);
        } else if (r.status == 0) {
            const QString said = reply->errorString();
            r.error = m_cancelled ? QStringLiteral("キャンセルしました。")
                      : reply->property("stalled").toBool()
                          // The time it waited in all, which is more than the limit when Qt sent the
                          // request again after the server hung up.
                          ? QStringLiteral("サーバーが %1 秒のあいだ何も返しません。")
                                .arg(std::max<qint64>(m_stallMs, p.sent.elapsed()) / 1000)
                          : reply->error() == QNetworkReply::OperationCanceledError
                                ? QStringLiteral("サーバーが応答しません。")
                            // A server that speaks plain HTTP where https:// was given fails the handshake
                            // before any certificate is seen.
                            : reply->error() == QNetworkReply::SslHandshakeFailedError &&
                                    (said.contains(QLatin1String("wrong version number")) ||
                                     said.contains(QLatin1String("packet length too long")))
                                ? QStringLiteral(
                                      "このサーバーは https ではなく http で応えています。アドレスを確かめてください。")
                            : reply->error() == QNetworkReply::SslHandshakeFailedError
                                ? QStringLiteral("サーバーの証明書を確認できません。")
                                : QStringLiteral("サーバーに接続できません（%1）。").arg(said);
        }
        reply->deleteLater();
        const bool redirect = r.status == 301 || r.status == 302 || r.status == 307 || r.status == 308;
        if (!redirect || r.location.isEmpty())
            return r;
        if (++p.hop > kRedirects) {
            r.status = 0;
            r.error = QStringLiteral("サーバーの転送が多すぎます。");
            return r;
        }
        p.url = p.url.resolved(QUrl::fromEncoded(r.location));
        launch(p);
    }
}
