// Deciding a file's encoding, decoding it, and writing text back as CP932.
#include "exchange/TextCodec.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString encoding;
    const QString text = TextCodec::decode(bytes, &encoding);
    TextCodec::FileEncoding file;
    for (qsizetype at = 0; at < bytes.size(); at += 7)
        file.decode(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(7, bytes.size() - at)));
    QByteArray cp932;
    QString bad;
    TextCodec::toCp932(text, &cp932, &bad);
    return 0;
}
