#include "sync/SyncSettings.h"

#include "base/Settings.h"

namespace SyncSettings {

namespace {

const QString kApp = QStringLiteral("NURABERP");
const QString kSection = QStringLiteral("Sync");

QString get(const Settings& s, const char* key)
{
    QString v;
    s.get(kApp, kSection, QString::fromLatin1(key), QString(), &v);
    return v;
}

} // namespace

Account load(const Settings& s)
{
    return {QUrl(get(s, "Url")), get(s, "User"), QUrl(get(s, "Collection")), get(s, "PinnedCertificate").toLatin1()};
}

bool save(Settings& s, const Account& a)
{
    return s.save(kApp, kSection, QStringLiteral("Url"), a.url.toString()) &&
           s.save(kApp, kSection, QStringLiteral("User"), a.user) &&
           s.save(kApp, kSection, QStringLiteral("Collection"), a.collection.toString()) &&
           s.save(kApp, kSection, QStringLiteral("PinnedCertificate"), QString::fromLatin1(a.pinnedCertificate));
}

} // namespace SyncSettings
