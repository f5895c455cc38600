#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A WebDAV multistatus answer, the parts a CardDAV client reads: for each response its href, its
// status (a member removed since a sync token says 404 there), and the properties found (200),
// each as its text or, for those that hold an href or a resource type, as that.
struct Multistatus {
    struct Response {
        QString href;        // as the server wrote it, percent-encoded
        int status = 0;      // the response's own status, when it has one
        QByteArray etag;     // getetag
        QString addressData; // address-data: the card
        QString displayName;
        QString principal;        // current-user-principal's href
        QString home;             // addressbook-home-set's href
        bool addressBook = false; // resourcetype holds addressbook
        bool collection = false;
    };
    QList<Response> responses;
    QByteArray syncToken;
    bool valid = false;

    static Multistatus parse(const QByteArray& xml);
};
