#pragma once

#include "model/Contact.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class Database;
struct sqlite3_stmt;

// What the book remembers of its server, in tables of its own beside 個人住所録 (which stays as
// it is): per record the card's href, UID, ETag, the server's last text of it and a hash of our
// fields at the last sync; the collection's URL and sync token; and the local values a sync
// replaced because the server's changed too, for the user to restore.
class SyncStore {
public:
    struct Link {
        qint64 id = 0;
        QString href;
        QByteArray uid, etag; // an empty ETag: a card being created, not yet confirmed
        QByteArray card;
        QByteArray hash;
    };
    struct Conflict {
        qint64 number = 0, id = 0;
        int field = 0;
        QString local, server, at;
    };

    explicit SyncStore(Database& db);
    bool ready(); // makes the tables where the book has none yet

    // The collection last synced and its token; a different collection forgets every link.
    bool collection(const QString& url, QByteArray* token);
    bool saveToken(const QString& url, const QByteArray& token);

    bool links(QList<Link>* out); // without their cards, which only a merge needs
    bool link(const QString& href, Link* out);
    bool saveLink(const Link& l);
    bool dropLink(qint64 id);

    // The record's fields; false (with *found false) when it is gone.
    bool record(qint64 id, Contact* c, bool* found);
    // Every record, one at a time: its identifier and fields.
    bool eachRecord(const std::function<void(qint64, const Contact&)>& take);
    bool writeRecord(qint64 id, const Contact& c); // updated, or added under that identifier
    qint64 addRecord(const Contact& c);            // 0 on failure
    bool deleteRecord(qint64 id);
    qint64 recordCount();
    // The record an import made from the card with this UID, or 0.
    qint64 recordOfUid(const QString& uid);
    QByteArray uidOf(qint64 record); // empty when the record has none

    bool addConflict(qint64 id, int field, const QString& local, const QString& server);
    bool conflicts(QList<Conflict>* out);
    // Puts the local value back into its record, for the next sync to send.
    bool restore(qint64 number);

    bool begin();
    bool commit();
    void rollback();
    QString error() const;

    static QByteArray hashOf(const Contact& c);

private:
    bool run(const QString& sql, const QList<QVariant>& values = {},
             const std::function<void(sqlite3_stmt*)>& row = {});
    // Every record's company, title and household, read once for the sync.
    const QHash<qint64, Addressee::Details>& details();
    bool writeDetails(qint64 id, const Addressee::Details& d);

    Database& m_db;
    QHash<qint64, Addressee::Details> m_details;
    bool m_detailsLoaded = false;
};
