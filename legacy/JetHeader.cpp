#include "legacy/JetHeader.h"

#include "base/FileOps.h"
#include "base/Secret.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int kHeaderMaskStart = 0x18;
constexpr int kPasswordAt = 0x42;
constexpr int kCreatedAt = 0x72; // Jet 4: the creation date, a day count as a double

// The header from 0x18 on is hidden under an RC4 stream with a fixed key.
void unmask(QByteArray& page, int length)
{
    const unsigned char key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 255;
        std::swap(s[i], s[j]);
    }
    for (int k = 0, i = 0, j = 0; k < length; ++k) {
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        std::swap(s[i], s[j]);
        page[kHeaderMaskStart + k] = char(page[kHeaderMaskStart + k] ^ s[(s[i] + s[j]) & 255]);
    }
}

} // namespace

JetHeader JetHeader::read(const QString& path)
{
    QFile f(path);
    if (!FileOps::isRegular(path) || !f.open(QIODevice::ReadOnly))
        return {};
    return parse(f.read(0x100));
}

JetHeader JetHeader::parse(QByteArray page)
{
    JetHeader h;
    if (page.size() < 0x100 || page.mid(4, 15) != QByteArray("Standard Jet DB", 15))
        return h;
    h.version = page[0x14] == 0 ? 3 : 4;
    unmask(page, h.version == 3 ? 126 : 128);
    QByteArray pw = page.mid(kPasswordAt, h.version == 3 ? 20 : 40);
    if (h.version == 4) {
        // Jet 4 masks the password once more with the creation date, as a whole day count.
        double created;
        std::memcpy(&created, page.constData() + kCreatedAt, sizeof created);
        // A damaged header may hold any double; only a day count within range is a date.
        const bool inRange = std::isfinite(created) && created > -2147483648.0 && created < 2147483648.0;
        const qint32 day = qToLittleEndian(inRange ? qint32(created) : 0);
        const auto* mask = reinterpret_cast<const char*>(&day);
        for (qsizetype i = 0; i < pw.size(); ++i)
            pw[i] = char(pw[i] ^ mask[i % 4]);
        h.password = QString::fromUtf16(reinterpret_cast<const char16_t*>(pw.constData()), pw.size() / 2);
    } else {
        // Jet 3 keeps the code page of the machine that made it; Japanese Windows wrote CP932.
        h.password = QStringDecoder("windows-31j")(pw);
    }
    while (h.password.endsWith(QChar(0)))
        h.password.chop(1);
    Secret::wipe(pw);
    Secret::wipe(page);
    h.valid = true;
    return h;
}

bool JetHeader::passwordIs(const QString& typed) const
{
    const QByteArray a = password.toUtf8(), b = typed.toUtf8();
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
