#include "sync/Multistatus.h"

#include "sync/DavClient.h"

#include <QXmlStreamReader>

namespace {

int statusOf(const QString& line)
{
    // "HTTP/1.1 404 Not Found"
    return line.section(QLatin1Char(' '), 1, 1).toInt();
}

} // namespace

Multistatus Multistatus::parse(const QByteArray& xml)
{
    Multistatus m;
    QXmlStreamReader x(xml);
    Response r;
    int propstatStatus = 0;
    bool inPropstat = false;
    Response found; // the properties of the propstat being read
    QString parent; // the property being read, for the hrefs inside it
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const QStringView name = x.name();
            if (name == QLatin1String("multistatus")) {
                m.valid = true;
            } else if (name == QLatin1String("response")) {
                r = Response();
            } else if (name == QLatin1String("propstat")) {
                found = Response();
                propstatStatus = 0;
                inPropstat = true;
            } else if (name == QLatin1String("href")) {
                const QString href = x.readElementText().trimmed();
                if (parent == QLatin1String("current-user-principal"))
                    found.principal = href;
                else if (parent == QLatin1String("addressbook-home-set"))
                    found.home = href;
                else if (parent.isEmpty())
                    r.href = href;
            } else if (name == QLatin1String("status")) {
                const int s = statusOf(x.readElementText().trimmed());
                if (inPropstat)
                    propstatStatus = s;
                else
                    r.status = s;
            } else if (name == QLatin1String("getetag")) {
                found.etag = DavClient::validEtag(x.readElementText().trimmed().toUtf8());
            } else if (name == QLatin1String("address-data")) {
                found.addressData = x.readElementText();
            } else if (name == QLatin1String("displayname")) {
                found.displayName = x.readElementText().trimmed();
            } else if (name == QLatin1String("addressbook") && parent == QLatin1String("resourcetype")) {
                found.addressBook = true;
            } else if (name == QLatin1String("collection") && parent == QLatin1String("resourcetype")) {
                found.collection = true;
            } else if (name == QLatin1String("sync-token")) {
                m.syncToken = x.readElementText().trimmed().toUtf8();
            } else if (name == QLatin1String("current-user-principal") ||
                       name == QLatin1String("addressbook-home-set") || name == QLatin1String("resourcetype")) {
                parent = name.toString();
            }
        } else if (x.isEndElement()) {
            const QStringView name = x.name();
            if (name == QLatin1String("current-user-principal") || name == QLatin1String("addressbook-home-set") ||
                name == QLatin1String("resourcetype")) {
                parent.clear();
            } else if (name == QLatin1String("propstat")) {
                // Properties count only where the server found them.
                if (propstatStatus == 200) {
                    if (!found.etag.isEmpty())
                        r.etag = found.etag;
                    if (!found.addressData.isEmpty())
                        r.addressData = found.addressData;
                    if (!found.displayName.isEmpty())
                        r.displayName = found.displayName;
                    if (!found.principal.isEmpty())
                        r.principal = found.principal;
                    if (!found.home.isEmpty())
                        r.home = found.home;
                    r.addressBook = r.addressBook || found.addressBook;
                    r.collection = r.collection || found.collection;
                }
                propstatStatus = 0;
                inPropstat = false;
            } else if (name == QLatin1String("response")) {
                m.responses << r;
            }
        }
    }
    if (x.hasError())
        m.valid = false;
    return m;
}
