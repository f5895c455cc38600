// The first page of an old Jet book: version, masked password, creation date.
#include "legacy/JetHeader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const JetHeader h = JetHeader::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    h.passwordIs(QStringLiteral("password"));
    return 0;
}
