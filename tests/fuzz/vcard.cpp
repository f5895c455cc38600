// The vCard reader, and the merge a sync makes of a server's card with the book's fields.
#include "exchange/VCard.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ReadResult r = VCard::read(bytes);
    Contact c = r.contacts.value(0);
    c[Contact::Name] += QStringLiteral("（変更）");
    c[Contact::Key1] = QStringLiteral("友人");
    VCard::merged(bytes, c, {});
    VCard::merged(bytes, c, {4});
    return 0;
}
