#include "store/Collation.h"

#include <QCollator>
#include <sqlite3.h>

namespace Collation {

namespace {

QCollator* make()
{
    auto* c = new QCollator(QLocale(QLocale::Japanese, QLocale::Japan));
    // Secondary strength: kana forms and widths tie, voicing marks still count.
    c->setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

int compareUtf16(void* collator, int aBytes, const void* a, int bBytes, const void* b)
{
    const QStringView x(static_cast<const char16_t*>(a), aBytes / 2);
    const QStringView y(static_cast<const char16_t*>(b), bBytes / 2);
    return static_cast<QCollator*>(collator)->compare(x, y);
}

void destroy(void* collator)
{
    delete static_cast<QCollator*>(collator);
}

} // namespace

void install(sqlite3* db)
{
    if (!db)
        return;
    // One collator per connection: connections are used from different threads.
    sqlite3_create_collation_v2(db, "GOJUON", SQLITE_UTF16, make(), compareUtf16, destroy);
}

int compare(QStringView a, QStringView b)
{
    thread_local QCollator* c = make();
    return c->compare(a, b);
}

} // namespace Collation
