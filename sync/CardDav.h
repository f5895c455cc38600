#pragma once

#include "sync/DavClient.h"
#include "sync/Multistatus.h"

#include <QHash>
#include <QSet>
#include <functional>

// The CardDAV requests of a sync, over a DavClient: finding the user's address books, listing
// what changed since a token (or everything), fetching cards in batches.
namespace CardDav {

struct AddressBook {
    QUrl url;
    QString name;
};

// From the address the user typed: the server's well-known URL, the user's principal, the
// address-book home, and the address books in it. The address of an address book itself is
// taken as it is.
bool discover(DavClient& client, QList<AddressBook>* books, QString* error);

// Hrefs as one form: the path, percent-decoded.
QString pathOf(const QString& href);
// Whether a path is a member of the collection; a server's href outside it is never followed.
bool isMember(const QString& path, const QUrl& collection);

struct Changes {
    QHash<QString, QByteArray> changed; // href → ETag
    QSet<QString> removed;
    QByteArray token;
    bool complete = false; // every member listed: what is not listed is gone
};

// sync-collection from `token` (empty: the first); *tokenRefused when the server no longer
// knows it, or cannot do this at all, and the caller should list everything instead.
bool changesSince(DavClient& client, const QUrl& collection, const QByteArray& token, Changes* out, bool* tokenRefused,
                  QString* error);
// Every member with its ETag (PROPFIND, depth 1).
bool listAll(DavClient& client, const QUrl& collection, Changes* out, QString* error);
// The cards, in batches; `take(href, etag, card)`.
bool fetch(DavClient& client, const QUrl& collection, const QStringList& hrefs,
           const std::function<void(const QString&, const QByteArray&, const QByteArray&)>& take, QString* error);

QString failure(const DavClient::Response& r); // why a request failed, for the user

} // namespace CardDav
