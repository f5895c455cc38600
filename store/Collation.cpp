#include "store/Collation.h"

#include <QCollator>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <cstring>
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

// The values as the file holds them, in UTF-8, decoded on the stack: a sort compares each value
// many times, and SQLite would otherwise allocate a UTF-16 copy of both for every comparison.
int compareUtf8(void* collator, int aBytes, const void* a, int bBytes, const void* b)
{
    if (aBytes == bBytes && std::memcmp(a, b, size_t(aBytes)) == 0)
        return 0;
    QVarLengthArray<char16_t, 256> x(aBytes), y(bBytes);
    QStringDecoder dx(QStringDecoder::Utf8), dy(QStringDecoder::Utf8);
    const QChar* xe =
        dx.appendToBuffer(reinterpret_cast<QChar*>(x.data()), QByteArrayView(static_cast<const char*>(a), aBytes));
    const QChar* ye =
        dy.appendToBuffer(reinterpret_cast<QChar*>(y.data()), QByteArrayView(static_cast<const char*>(b), bBytes));
    return static_cast<QCollator*>(collator)->compare(QStringView(x.data(), xe - reinterpret_cast<QChar*>(x.data())),
                                                      QStringView(y.data(), ye - reinterpret_cast<QChar*>(y.data())));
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
    sqlite3_create_collation_v2(db, "GOJUON", SQLITE_UTF8, make(), compareUtf8, destroy);
}

int compare(QStringView a, QStringView b)
{
    thread_local QCollator* c = make();
    return c->compare(a, b);
}

} // namespace Collation
