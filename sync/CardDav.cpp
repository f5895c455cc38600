#include "sync/CardDav.h"

#include <QElapsedTimer>

namespace CardDav {

namespace {

// Cards asked for in one request, to begin with. Radicale answers 250 in much less time than five
// requests of 50 (1.2 s against 2.0 s for 3 000 cards, most of it the server's); a server slower
// to answer (one meeting its cards for the first time) is asked for fewer at a time, a fast one
// for more, so that no answer takes long to start. An answer too large for DavClient (cards with
// photos) is asked for again in halves.
constexpr int kBatch = 250, kMinBatch = 25, kMaxBatch = 1000;
constexpr qint64 kQuickMs = 1500, kSlowMs = 6000;

const QByteArray kPrincipal = R"(<?xml version="1.0" encoding="utf-8"?>
<d:propfind xmlns:d="DAV:"><d:prop><d:current-user-principal/><d:resourcetype/></d:prop></d:propfind>)";
const QByteArray kHome = R"(<?xml version="1.0" encoding="utf-8"?>
<d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav"><d:prop><c:addressbook-home-set/></d:prop></d:propfind>)";
const QByteArray kBooks = R"(<?xml version="1.0" encoding="utf-8"?>
<d:propfind xmlns:d="DAV:"><d:prop><d:resourcetype/><d:displayname/></d:prop></d:propfind>)";
const QByteArray kEtags = R"(<?xml version="1.0" encoding="utf-8"?>
<d:propfind xmlns:d="DAV:"><d:prop><d:getetag/><d:resourcetype/></d:prop></d:propfind>)";

QByteArray escapeXml(const QString& s)
{
    return s.toHtmlEscaped().toUtf8();
}

} // namespace

QString failure(const DavClient::Response& r)
{
    if (r.status == 0)
        return r.error;
    if (r.status == 401 || r.status == 403)
        return QStringLiteral("ユーザー名かパスワードが違います（サーバーの応答 %1）。").arg(r.status);
    if (r.status == 404)
        return QStringLiteral("サーバーにアドレス帳が見つかりません（404）。");
    // A web server that does not do WebDAV at all.
    if (r.status == 405 || r.status == 501)
        return QStringLiteral("このアドレスは CardDAV のサーバーではないようです（サーバーの応答 %1）。").arg(r.status);
    // A multistatus that could not be read (broken, or written in a way refused here, such as
    // entities that expand) is no error the server returned.
    if (r.status == 207)
        return QStringLiteral("サーバーの応答を読めませんでした（壊れているか、受け付けない書き方です）。");
    return QStringLiteral("サーバーがエラーを返しました（%1）。").arg(r.status);
}

QString pathOf(const QString& href)
{
    return QUrl::fromEncoded(href.toUtf8()).path(QUrl::FullyDecoded);
}

bool isMember(const QString& path, const QUrl& collection)
{
    QString self = collection.path(QUrl::FullyDecoded);
    if (!self.endsWith(QLatin1Char('/')))
        self += QLatin1Char('/');
    // A member's path goes under the collection's; "..", which a server could use to point the
    // user's credentials at another collection, is no member's.
    return path.size() > self.size() && path.startsWith(self) &&
           !path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

bool discover(DavClient& client, QList<AddressBook>* books, QString* error)
{
    const QUrl start = client.server();
    DavClient::Response r = client.send("PROPFIND", start, kPrincipal, {{"Depth", "0"}});
    // Refused before an answer (a redirect to another host, say): said as it is, not taken for a
    // server without address books.
    if (r.status == 0) {
        *error = failure(r);
        return false;
    }
    Multistatus m = Multistatus::parse(r.body);
    if (r.status == 207 && m.valid && !m.responses.isEmpty() && m.responses[0].addressBook) {
        books->append({start, m.responses[0].displayName});
        return true;
    }
    QString principal = r.status == 207 && !m.responses.isEmpty() ? m.responses[0].principal : QString();
    if (principal.isEmpty()) {
        r = client.send("PROPFIND", start.resolved(QUrl(QStringLiteral("/.well-known/carddav"))), kPrincipal,
                        {{"Depth", "0"}});
        m = Multistatus::parse(r.body);
        principal = r.status == 207 && !m.responses.isEmpty() ? m.responses[0].principal : QString();
    }
    if (principal.isEmpty()) {
        *error = (r.ok() || r.status == 207) && (r.status != 207 || m.valid)
                     ? QStringLiteral("このサーバーにはアドレス帳がないようです。")
                     : failure(r);
        return false;
    }
    r = client.send("PROPFIND", QUrl(principal), kHome, {{"Depth", "0"}});
    m = Multistatus::parse(r.body);
    const QString home = r.status == 207 && !m.responses.isEmpty() ? m.responses[0].home : QString();
    if (home.isEmpty()) {
        *error = r.status == 207 ? QStringLiteral("アドレス帳の置き場所が見つかりません。") : failure(r);
        return false;
    }
    r = client.send("PROPFIND", QUrl(home), kBooks, {{"Depth", "1"}});
    m = Multistatus::parse(r.body);
    if (r.status != 207 || !m.valid) {
        *error = failure(r);
        return false;
    }
    for (const Multistatus::Response& each : m.responses)
        if (each.addressBook)
            books->append({client.server().resolved(QUrl(each.href)), each.displayName});
    if (books->isEmpty())
        *error = QStringLiteral("アドレス帳がありません。サーバーで作ってから選んでください。");
    return !books->isEmpty();
}

namespace {

bool listChanges(DavClient& client, const QUrl& collection, const QByteArray& token, Changes* out, bool* tokenRefused,
                 QString* error)
{
    *tokenRefused = false;
    const QByteArray body =
        R"(<?xml version="1.0" encoding="utf-8"?>
<d:sync-collection xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav"><d:sync-token>)" +
        escapeXml(QString::fromUtf8(token)) + R"(</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/>)" +
        R"(</d:prop></d:sync-collection>)";
    DavClient::Patience wait(client, token.isEmpty() ? DavClient::kFirstListingStallMs : DavClient::kStallMs);
    const DavClient::Response r = client.send("REPORT", collection, body, {{"Depth", "0"}});
    if (r.status == 0 || r.status == 401) {
        *error = failure(r);
        return false;
    }
    const Multistatus m = Multistatus::parse(r.body);
    if (r.status != 207 || !m.valid) {
        // A token the server has forgotten (403/409 valid-sync-token), or no sync-collection at
        // all (400, 501): a full comparison instead, as a matter of course.
        *tokenRefused = true;
        return true;
    }
    for (const Multistatus::Response& each : m.responses) {
        const QString path = pathOf(each.href);
        if (!isMember(path, collection))
            continue;
        if (each.status == 404) {
            out->removed.insert(path);
        } else if (!each.etag.isEmpty()) {
            out->changed.insert(path, each.etag);
        }
    }
    out->token = m.syncToken;
    out->complete = token.isEmpty();
    return true;
}

} // namespace

bool changesSince(DavClient& client, const QUrl& collection, const QByteArray& token, Changes* out, bool* tokenRefused,
                  QString* error)
{
    // The first listing is the hrefs and ETags alone, the cards asked for in batches after: with
    // their text, 10 000 cards of a server that had not read them yet came as one answer that
    // began only after minutes, and the sync gave up.
    return listChanges(client, collection, token, out, tokenRefused, error);
}

bool listAll(DavClient& client, const QUrl& collection, Changes* out, QString* error)
{
    DavClient::Patience wait(client, DavClient::kListingStallMs);
    const DavClient::Response r = client.send("PROPFIND", collection, kEtags, {{"Depth", "1"}});
    const Multistatus m = Multistatus::parse(r.body);
    if (r.status != 207 || !m.valid) {
        *error = failure(r);
        return false;
    }
    for (const Multistatus::Response& each : m.responses)
        if (!each.collection && !each.etag.isEmpty() && isMember(pathOf(each.href), collection))
            out->changed.insert(pathOf(each.href), each.etag);
    out->complete = true;
    return true;
}

namespace {

using Take = std::function<void(const QString&, const QByteArray&, const QByteArray&)>;

DavClient::Pending requestCards(DavClient& client, const QUrl& collection, const QStringList& hrefs)
{
    QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?>
<c:addressbook-multiget xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav"><d:prop><d:getetag/><c:address-data/></d:prop>)";
    for (const QString& href : hrefs) {
        QUrl u;
        u.setPath(href);
        body += "<d:href>" + escapeXml(QString::fromUtf8(u.toEncoded())) + "</d:href>";
    }
    body += "</c:addressbook-multiget>";
    return client.start("REPORT", collection, body, {{"Depth", "1"}});
}

// One batch's answer taken: only the cards asked for, and an answer about at least one of them,
// or the server is making a sync go on without end.
bool takeCards(DavClient& client, const QUrl& collection, const QStringList& hrefs, const DavClient::Response& r,
               const Take& take, QString* error)
{
    if (r.tooLarge && hrefs.size() > 1) {
        // Cards with large photos: the batch asked for again in halves.
        const qsizetype half = hrefs.size() / 2;
        for (const QStringList& part : {hrefs.first(half), hrefs.sliced(half)}) {
            DavClient::Pending p = requestCards(client, collection, part);
            if (!takeCards(client, collection, part, client.finish(p), take, error))
                return false;
        }
        return true;
    }
    const Multistatus m = Multistatus::parse(r.body);
    if (r.status != 207 || !m.valid) {
        *error = failure(r);
        return false;
    }
    const QSet<QString> asked(hrefs.begin(), hrefs.end());
    int answered = 0; // a card, or word that it is gone
    for (const Multistatus::Response& each : m.responses) {
        const QString path = pathOf(each.href);
        if (!asked.contains(path))
            continue;
        ++answered;
        if (!each.addressData.isEmpty())
            take(path, each.etag, each.addressData.toUtf8());
    }
    if (answered == 0) {
        *error = QStringLiteral("サーバーが一覧に載せたカードを返しません（%1 件を求めて 0 件）。").arg(hrefs.size());
        return false;
    }
    return true;
}

} // namespace

bool fetch(DavClient& client, const QUrl& collection, const QStringList& hrefs, const Take& take, QString* error)
{
    if (hrefs.isEmpty())
        return true;
    // The next batch is asked for before this one is taken, so that the server prepares it while
    // the cards are stored here; each batch is sized by how long the one before took to answer.
    qsizetype size = std::min<qsizetype>(kBatch, hrefs.size());
    QElapsedTimer answered;
    answered.start();
    DavClient::Pending next = requestCards(client, collection, hrefs.mid(0, size));
    for (qsizetype at = 0; at < hrefs.size();) {
        const qsizetype asked = size;
        const DavClient::Response r = client.finish(next);
        const qint64 took = answered.restart();
        if (took < kQuickMs)
            size = std::min<qsizetype>(size * 2, kMaxBatch);
        else if (took > kSlowMs)
            size = std::max<qsizetype>(size / 2, kMinBatch);
        const bool more = at + asked < hrefs.size();
        if (more)
            next = requestCards(client, collection, hrefs.mid(at + asked, size));
        if (!takeCards(client, collection, hrefs.mid(at, asked), r, take, error)) {
            if (more)
                client.finish(next);
            return false;
        }
        at += asked;
    }
    return true;
}

} // namespace CardDav
