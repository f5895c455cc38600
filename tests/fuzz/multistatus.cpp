// A WebDAV server's multistatus answer.
#include "sync/Multistatus.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Multistatus::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
