// The CSV reader with the detection of whose CSV it is, and the choice between vCard and CSV.
#include "exchange/CsvDialect.h"
#include "exchange/Exchange.h"

#include <QBuffer>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    CsvDialect::read(in, [](Contact&&) {});
    Exchange::read(bytes);
    return 0;
}
