#include "sync/Syncer.h"

#include "base/FileOps.h"
#include "exchange/VCard.h"
#include "store/Database.h"
#include "store/ExchangeUids.h"
#include "sync/CardDav.h"
#include "sync/SyncStore.h"
#include "transfer/BookExchange.h"

#include <QFile>
#include <QFileInfo>
#include <deque>
#include <QHash>
#include <QLockFile>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

namespace Syncer {

namespace {

// The same record on both sides: its fields, and its company, title and household.
bool sameRecord(const Contact& a, const Contact& b)
{
    return a.fields == b.fields && a.details == b.details;
}

Contact parsed(const QByteArray& card)
{
    return VCard::read(card).contacts.value(0);
}

struct Local {
    qint64 id;
    Contact contact;
    SyncStore::Link link; // id 0: not linked
};

class Run {
public:
    Run(Database& db, DavClient& client, const Options& o) : m_db(db), m_store(db), m_client(client), m_options(o) {}

    Outcome go()
    {
        // Two records under one UID (from an import before that was refused) would be sent as
        // one card twice, and the server refuses the second.
        ExchangeUids::separate(m_db);
        m_url = m_options.collection.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
        if (!m_url.endsWith(QLatin1Char('/')))
            m_url += QLatin1Char('/');
        m_collection = QUrl(m_url);
        QByteArray token;
        if (!m_store.ready() || !m_store.collection(m_url, &token))
            return failed(QStringLiteral("住所録に同期の情報を書けません。"));
        step(QStringLiteral("変更を問い合わせています"), 0, 0);
        CardDav::Changes changes;
        bool refused = false;
        QString error;
        if (!CardDav::changesSince(m_client, m_collection, token, &changes, &refused, &error))
            return failed(error);
        if (refused) {
            changes = {};
            if (!CardDav::listAll(m_client, m_collection, &changes, &error))
                return failed(error);
        }
        QList<SyncStore::Link> links;
        if (!m_store.links(&links))
            return failed(QStringLiteral("住所録を読めません。"));
        QHash<QString, SyncStore::Link> byHref;
        for (const SyncStore::Link& l : links)
            byHref.insert(l.href, l);
        // A complete listing says what is gone by leaving it out; the cards whose ETag is the
        // one we hold have not changed.
        if (changes.complete)
            for (const SyncStore::Link& l : links)
                if (!l.etag.isEmpty() && !changes.changed.contains(l.href))
                    changes.removed.insert(l.href);
        for (auto it = changes.changed.begin(); it != changes.changed.end();)
            it = byHref.value(it.key()).etag == it.value() ? changes.changed.erase(it) : std::next(it);

        // What changed here; a record with no link yet may turn out to be a new server card's
        // (see mateOf).
        LocalChanges here;
        if (!localChanges(links, &here, [this](qint64 id, const Contact& c) {
                m_unlinked.insert(id);
                m_lookAlikes.add(id, c);
            }))
            return failed(QStringLiteral("住所録を読めません。"));
        m_out.blank = here.blank;
        const QSet<qint64>& present = here.present;

        // Deletions both ways, counted before anything is done.
        QSet<qint64> editedIds;
        for (const Local& e : here.edited)
            editedIds.insert(e.id);
        int deleteHere = 0;
        for (const QString& href : changes.removed) {
            const auto l = byHref.constFind(href);
            if (l != byHref.cend() && present.contains(l->id) && !editedIds.contains(l->id))
                ++deleteHere;
        }
        int deleteThere = 0;
        for (const SyncStore::Link& l : here.deleted)
            deleteThere += !l.etag.isEmpty() && !changes.changed.contains(l.href) && !changes.removed.contains(l.href);
        const int sizeHere = int(present.size());
        const int sizeThere = int(
            links.size() - std::count_if(links.begin(), links.end(), [](const auto& l) { return l.etag.isEmpty(); }));
        if (!m_options.allowMassDeletion &&
            ((deleteHere > 0 && 2 * deleteHere > sizeHere) || (deleteThere > 0 && 2 * deleteThere > sizeThere))) {
            m_out.kind = Outcome::AskDeletion;
            m_out.deleteHere = deleteHere;
            m_out.sizeHere = sizeHere;
            m_out.deleteThere = deleteThere;
            m_out.sizeThere = sizeThere;
            return m_out;
        }

        if (!takeServerChanges(changes, byHref))
            return failed(m_error);
        if (!sendLocalChanges())
            return failed(m_error);
        m_out.kind = Outcome::Done;
        return m_out;
    }

private:
    Outcome failed(const QString& why)
    {
        m_out.kind = Outcome::Failed;
        m_out.error = why;
        return m_out;
    }

    void step(const QString& what, int done, int total)
    {
        if (m_options.progress)
            m_options.progress(what, done, total);
    }

    bool storeFailed()
    {
        m_error = QStringLiteral("住所録に書き込めません（%1）。").arg(m_store.error());
        m_store.rollback();
        return false;
    }

    // The server's changes into the book, a few batches of cards to a transaction (each commit
    // waits for the disk); the new token goes with the last, so that a sync cut short starts
    // again from the old one and finds the cards already taken unchanged.
    static constexpr int kCardsPerCommit = 250;
    bool takeServerChanges(const CardDav::Changes& changes, const QHash<QString, SyncStore::Link>& byHref)
    {
        const qsizetype total = changes.changed.size();
        int done = 0;
        if (!m_store.begin())
            return storeFailed();
        bool ok = true;
        QString error;
        const auto take = [&](const QString& href, const QByteArray& etag, const QByteArray& card) {
            if (!ok)
                return;
            ok = takeCard(href, etag, card, byHref);
            if (ok && ++done % kCardsPerCommit == 0)
                ok = m_store.commit() && m_store.begin();
            if (ok && done % 50 == 0)
                step(QStringLiteral("サーバーから受け取っています"), done, int(total));
        };
        const QStringList hrefs = changes.changed.keys();
        const bool fetched = ok && CardDav::fetch(m_client, m_collection, hrefs, take, &error);
        if (!ok)
            return storeFailed();
        if (!fetched) {
            m_store.commit(); // what was taken stays taken; the token stays the old one
            m_error = error;
            return false;
        }
        for (const QString& href : changes.removed)
            if (!takeRemoval(href, byHref))
                return storeFailed();
        if (!changes.token.isEmpty() && !m_store.saveToken(m_url, changes.token))
            return storeFailed();
        if (!m_store.commit())
            return storeFailed();
        return true;
    }

    bool takeCard(const QString& href, const QByteArray& etag, const QByteArray& card,
                  const QHash<QString, SyncStore::Link>& byHref)
    {
        const Contact server = parsed(card);
        SyncStore::Link link = byHref.value(href);
        if (link.id == 0) {
            // New on the server, and the same as a record not yet linked (an import of the
            // phone's own cards, say): paired instead of added twice. What differs goes out next.
            if (const qint64 mate = mateOf(server)) {
                ++m_out.paired;
                link = {mate, href, server.uid.toUtf8(), etag, card, SyncStore::hashOf(server)};
                return m_store.saveLink(link);
            }
            // Otherwise a record of its own.
            const qint64 id = m_store.addRecord(server);
            if (id == 0)
                return false;
            ++m_out.addedHere;
            m_out.extras += int(server.extras.size());
            link = {id, href, QByteArray(), etag, card, SyncStore::hashOf(server)};
            return m_store.saveLink(link);
        }
        Contact local;
        bool found = false;
        if (!m_store.record(link.id, &local, &found))
            return false;
        Contact result = server;
        if (!found) {
            ++m_out.addedHere; // deleted here, edited there: the edit wins
        } else if (link.etag.isEmpty()) {
            result = local; // our own create, confirmed: what we have now goes out next
        } else if (SyncStore::hashOf(local) == link.hash) {
            if (!sameRecord(local, server))
                ++m_out.changedHere;
        } else {
            // Both sides changed: field by field against what both had at the last sync.
            SyncStore::Link last;
            if (!m_store.link(href, &last))
                return false;
            const Contact base = parsed(last.card);
            for (int f = 0; f < Contact::FieldCount; ++f) {
                const QString& mine = local.fields[f];
                const QString& theirs = server.fields[f];
                if (mine == base.fields[f] || mine == theirs)
                    continue;
                if (theirs == base.fields[f]) {
                    result.fields[f] = mine; // only ours changed: kept, and sent after
                } else {
                    ++m_out.conflicts;
                    if (!m_store.addConflict(link.id, f, mine, theirs))
                        return false;
                }
            }
            // The company, title and household go as one: ours, where only ours changed or both
            // did (nothing typed here is lost; it goes out next), else the server's.
            if (local.details != base.details && local.details != server.details)
                result.details = local.details;
            if (!sameRecord(result, local))
                ++m_out.changedHere;
        }
        if ((!found || !sameRecord(result, local)) && !m_store.writeRecord(link.id, result))
            return false;
        if (!found || !sameRecord(result, local))
            m_out.extras += int(server.extras.size());
        link.etag = etag;
        link.card = card;
        link.hash = SyncStore::hashOf(server); // what differs from the server goes out next
        return m_store.saveLink(link);
    }

    // The unlinked record a new server card is: the one an import made from a card with its UID,
    // else one that looks like it by the import's rule. Each is paired once.
    qint64 mateOf(const Contact& card)
    {
        qint64 id = card.uid.isEmpty() ? 0 : m_store.recordOfUid(card.uid);
        if (!m_unlinked.contains(id))
            id = m_lookAlikes.of(card);
        if (!m_unlinked.contains(id))
            return 0;
        m_unlinked.remove(id);
        return id;
    }

    bool takeRemoval(const QString& href, const QHash<QString, SyncStore::Link>& byHref)
    {
        const SyncStore::Link link = byHref.value(href);
        if (link.id == 0)
            return true;
        Contact local;
        bool found = false;
        if (!m_store.record(link.id, &local, &found))
            return false;
        if (found && SyncStore::hashOf(local) == link.hash) {
            if (!m_store.deleteRecord(link.id))
                return false;
            ++m_out.deletedHere;
        }
        // Edited here, deleted there: the record stays and goes back as a new card.
        return m_store.dropLink(link.id);
    }

    // What changed here since the links were written, found by our fields' hash: records added
    // (or linked but never sent), changed, deleted. A record left blank (追加 and nothing typed)
    // never becomes a card; one already linked goes on as any other, so that emptying it is
    // never taken for a deletion.
    struct LocalChanges {
        QList<Local> added, edited;
        QList<SyncStore::Link> deleted;
        QSet<qint64> present;
        int blank = 0;
    };
    bool localChanges(const QList<SyncStore::Link>& links, LocalChanges* out,
                      const std::function<void(qint64, const Contact&)>& unlinked = {})
    {
        QHash<qint64, SyncStore::Link> byId;
        for (const SyncStore::Link& l : links)
            byId.insert(l.id, l);
        if (!m_store.eachRecord([&](qint64 id, const Contact& c) {
                out->present.insert(id);
                const auto l = byId.constFind(id);
                if (l == byId.cend() && c.isEmpty()) {
                    ++out->blank;
                    return;
                }
                if (l == byId.cend() && unlinked)
                    unlinked(id, c);
                if (l == byId.cend() || l->etag.isEmpty())
                    out->added.append({id, c, l == byId.cend() ? SyncStore::Link() : *l});
                else if (SyncStore::hashOf(c) != l->hash)
                    out->edited.append({id, c, *l});
            }))
            return false;
        for (const SyncStore::Link& l : links)
            if (!out->present.contains(l.id))
                out->deleted << l;
        return true;
    }

    // Our changes out, one request and one small transaction at a time.
    bool sendLocalChanges()
    {
        QList<SyncStore::Link> links;
        LocalChanges here;
        if (!m_store.links(&links) || !localChanges(links, &here))
            return storeFailed();
        const int total = int(here.added.size() + here.edited.size() + here.deleted.size());
        int done = 0;
        if (!createAll(here.added, &done, total))
            return false;
        for (const Local& e : here.edited) {
            step(QStringLiteral("サーバーへ送っています"), done++, total);
            if (!update(e.link, e.contact))
                return false;
        }
        for (const SyncStore::Link& l : here.deleted) {
            step(QStringLiteral("サーバーへ送っています"), done++, total);
            if (!remove(l))
                return false;
        }
        return true;
    }

    // A new card under a name chosen once and remembered before it is sent: a create whose
    // answer was lost is sent again under the same name, and the server's "already there"
    // links it instead of making a second.
    struct Creating {
        Local a;
        SyncStore::Link link;
        QByteArray card;
        DavClient::Pending put;
    };
    // The card's name, saved before anything is sent under it.
    bool named(const Local& a, SyncStore::Link* out)
    {
        SyncStore::Link link = a.link;
        if (link.id == 0) {
            // The record's UID from an import or an export, when it has one: the same person's card
            // everywhere. The card's name is always ours: a UID from a file may hold anything.
            const QByteArray name = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            const QByteArray uid = m_store.uidOf(a.id);
            link = {a.id,
                    QUrl(m_url).path(QUrl::FullyDecoded) + QString::fromLatin1(name) + QStringLiteral(".vcf"),
                    uid.isEmpty() ? name : uid,
                    QByteArray(),
                    QByteArray(),
                    QByteArray()};
            if (!m_store.saveLink(link))
                return storeFailed();
        }
        *out = link;
        return true;
    }
    bool startCreate(const Local& a, const SyncStore::Link& link, Creating* out)
    {
        QUrl u;
        if (!memberUrl(link.href, &u))
            return false;
        // A record imported from a file goes out with its name split as the file had it.
        Contact contact = a.contact;
        if (!m_splits) // read at the first card sent: a sync that sends none reads nothing more
            m_splits = ExchangeUids::nameSplits(m_db);
        if (const auto split = m_splits->find(a.id); split != m_splits->end()) {
            contact.family = QString::fromUtf8(split->first);
            contact.given = QString::fromUtf8(split->second);
        }
        out->a = a;
        out->link = link;
        out->card = VCard::write(contact, {3, Kana::AsStored, link.uid});
        out->put = m_client.start("PUT", u, out->card,
                                  {{"Content-Type", "text/vcard; charset=utf-8"}, {"If-None-Match", "*"}});
        return true;
    }
    bool prepareCreate(const Local& a, Creating* out)
    {
        SyncStore::Link link;
        return named(a, &link) && startCreate(a, link, out);
    }
    bool finishCreate(Creating& c)
    {
        const DavClient::Response r = m_client.finish(c.put);
        SyncStore::Link& link = c.link;
        if (r.status == 412) {
            // Already there: our earlier create went through. Linked as the server has it.
            const DavClient::Response got = sendTo("GET", link.href);
            if (!got.ok()) {
                m_error = CardDav::failure(got);
                return false;
            }
            link.etag = got.etag;
            link.card = got.body;
            link.hash = SyncStore::hashOf(parsed(got.body));
            if (!keep(link))
                return false;
            return link.hash == SyncStore::hashOf(c.a.contact) || update(link, c.a.contact);
        }
        if (!r.ok()) {
            m_error = CardDav::failure(r);
            return false;
        }
        ++m_out.addedThere;
        return confirm(link, c.card, c.a.contact, r.etag);
    }
    bool create(const Local& a)
    {
        Creating c;
        return prepareCreate(a, &c) && finishCreate(c);
    }
    // New cards go a few at a time, each answer taken in the order sent: a server takes one
    // while it writes another (2 000 of them, one after another, took minutes on a loaded
    // machine). A batch's names are saved in one transaction before any of them is sent, and
    // what its answers say in one after (each commit waits for the disk: two a card were most of
    // an upload's time); the book is never held while the server is waited on, so the windows
    // can store typing meanwhile.
    static constexpr int kCreatesInFlight = 4;
    static constexpr int kCreatesPerCommit = 100;
    bool createAll(const QList<Local>& added, int* done, int total)
    {
        for (qsizetype from = 0; from < added.size(); from += kCreatesPerCommit) {
            const QList<Local> batch = added.mid(from, kCreatesPerCommit);
            QList<SyncStore::Link> links;
            if (!m_store.begin())
                return storeFailed();
            for (const Local& a : batch) {
                links.emplace_back();
                if (!named(a, &links.back()))
                    return false;
            }
            if (!m_store.commit())
                return storeFailed();
            QList<SyncStore::Link> answered;
            m_deferred = &answered;
            std::deque<Creating> flying;
            bool ok = true;
            for (qsizetype i = 0; ok && i < batch.size(); ++i) {
                step(QStringLiteral("サーバーへ送っています"), (*done)++, total);
                flying.emplace_back();
                if (!startCreate(batch[i], links[i], &flying.back())) {
                    flying.pop_back();
                    ok = false;
                } else if (flying.size() >= kCreatesInFlight) {
                    Creating first = std::move(flying.front());
                    flying.pop_front();
                    ok = finishCreate(first);
                }
            }
            while (ok && !flying.empty()) {
                Creating first = std::move(flying.front());
                flying.pop_front();
                ok = finishCreate(first);
            }
            // Cut short, the answers taken so far are kept all the same; the rest are found by
            // their names next time.
            for (Creating& c : flying)
                m_client.finish(c.put);
            m_deferred = nullptr;
            if (!keepAll(answered))
                return false;
            if (!ok)
                return false;
        }
        return true;
    }
    // What answers said of cards, in one transaction.
    bool keepAll(const QList<SyncStore::Link>& links)
    {
        if (links.isEmpty())
            return true;
        if (!m_store.begin())
            return storeFailed();
        for (const SyncStore::Link& l : links)
            if (!m_store.saveLink(l))
                return storeFailed();
        return m_store.commit() || storeFailed();
    }
    // A card's link as an answer left it: saved now, or with its batch's.
    bool keep(const SyncStore::Link& link)
    {
        if (m_deferred) {
            m_deferred->append(link);
            return true;
        }
        return m_store.saveLink(link) || storeFailed();
    }

    bool update(SyncStore::Link link, const Contact& c)
    {
        // The server's last text, read only now: the links are held without their cards.
        if (link.card.isEmpty() && !m_store.link(link.href, &link))
            return storeFailed();
        const QByteArray card = VCard::merged(link.card, c, {3, Kana::AsStored});
        const DavClient::Response r =
            sendTo("PUT", link.href, card, {{"Content-Type", "text/vcard; charset=utf-8"}, {"If-Match", link.etag}});
        if (r.status == 412) {
            ++m_out.postponed; // changed there meanwhile: the next sync merges both
            return true;
        }
        if (r.status == 404) {
            // Gone there: sent again as a new card.
            if (!m_store.dropLink(link.id))
                return storeFailed();
            return create({link.id, c, SyncStore::Link()});
        }
        if (!r.ok()) {
            m_error = CardDav::failure(r);
            return false;
        }
        ++m_out.changedThere;
        return confirm(link, card, c, r.etag);
    }

    bool remove(const SyncStore::Link& link)
    {
        if (!link.etag.isEmpty()) {
            const DavClient::Response r = sendTo("DELETE", link.href, {}, {{"If-Match", link.etag}});
            if (r.status == 412) {
                ++m_out.postponed; // edited there: the next sync brings it back
                return true;
            }
            if (!r.ok() && r.status != 404) {
                m_error = CardDav::failure(r);
                return false;
            }
            ++m_out.deletedThere;
        } else {
            // A create that may have gone through: removed whatever its answer was.
            const DavClient::Response r = sendTo("DELETE", link.href);
            if (r.status == 0) {
                m_error = r.error;
                return false;
            }
        }
        return m_store.dropLink(link.id) || storeFailed();
    }

    // What the server now holds, remembered: its ETag (asked for when the answer had none).
    bool confirm(SyncStore::Link link, const QByteArray& card, const Contact& c, QByteArray etag)
    {
        QByteArray text = card;
        if (etag.isEmpty()) {
            const DavClient::Response got = sendTo("GET", link.href);
            if (!got.ok()) {
                m_error = CardDav::failure(got);
                return false;
            }
            etag = got.etag;
            text = got.body;
        }
        link.etag = etag;
        link.card = text;
        link.hash = SyncStore::hashOf(c);
        return keep(link);
    }

    // Every request about a card goes to a member of the collection, whatever a server or an
    // older link said: the user's credentials go with it.
    DavClient::Response sendTo(const QByteArray& method, const QString& href, const QByteArray& body = {},
                               const DavClient::Headers& headers = {})
    {
        QUrl u;
        if (!memberUrl(href, &u)) {
            DavClient::Response refused;
            refused.error = m_error;
            return refused;
        }
        return m_client.send(method, u, body, headers);
    }
    // The address of a card of the collection, or false (said in m_error) for anything else.
    bool memberUrl(const QString& href, QUrl* out)
    {
        if (!CardDav::isMember(href, m_collection)) {
            m_error = QStringLiteral("アドレス帳の外のカード（%1）には触れません。").arg(href);
            return false;
        }
        *out = m_collection;
        out->setPath(href);
        return true;
    }

    Database& m_db;
    SyncStore m_store;
    std::optional<QHash<qint64, std::pair<QByteArray, QByteArray>>> m_splits; // names as their files split them
    QList<SyncStore::Link>* m_deferred = nullptr; // links kept with their batch's, while one is sent
    QSet<qint64> m_unlinked; // records with no link at the start, each paired once at most
    BookExchange::LookAlikes m_lookAlikes;
    DavClient& m_client;
    Options m_options;
    QString m_url;
    QUrl m_collection;
    Outcome m_out;
    QString m_error;
};

} // namespace

Outcome run(Database& db, DavClient& client, const Options& options)
{
    return Run(db, client, options).go();
}

Lock::Lock(const QString& bookPath) : m_file(bookPath + QStringLiteral(".sync-lock"))
{
    m_file.setStaleLockTime(0); // only a lock whose process is gone is taken over
    // A lock names a process in a few bytes. Anything else in its place (a FIFO, which the lock's
    // check would wait on for ever) is no lock of ours, and none can be taken there.
    const QString path = bookPath + QStringLiteral(".sync-lock");
    if (FileOps::standing(path, 4096) == FileOps::Standing::Other) {
        m_why = QStringLiteral("住所録のフォルダーに同期中の印を書けません（%1 がファイルではありません）。")
                    .arg(QFileInfo(path).fileName());
        return;
    }
    if (m_file.tryLock(0)) {
        // It names this process, this host and this machine: private, as every file beside the book.
        QFile::setPermissions(bookPath + QStringLiteral(".sync-lock"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return;
    }
    m_why = m_file.error() == QLockFile::LockFailedError
                ? QStringLiteral("この住所録はほかで同期している最中です。終わってからもう一度同期してください。")
                : QStringLiteral("住所録のフォルダーに同期中の印を書けません。");
}

QString summary(const Outcome& o)
{
    return QStringLiteral(
               "この住所録：追加 %1 件、変更 %2 件、削除 %3 件\nサーバー：追加 %4 件、変更 %5 件、削除 %6 件\n"
               "食い違い %7 件")
               .arg(o.addedHere)
               .arg(o.changedHere)
               .arg(o.deletedHere)
               .arg(o.addedThere)
               .arg(o.changedThere)
               .arg(o.deletedThere)
               .arg(o.conflicts) +
           (o.blank ? QStringLiteral("\n何も書かれていない %1 件は送っていません").arg(o.blank) : QString()) +
           (o.extras ? QStringLiteral("\n住所録に項目のない値 %1 個（メモなど）はサーバーにだけあります").arg(o.extras)
                     : QString());
}

} // namespace Syncer
