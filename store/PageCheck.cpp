#include "store/PageCheck.h"

#include "base/FileOps.h"
#include "base/Secret.h"
#include "store/BookCopy.h"
#include "store/CipherKey.h"

#include <QFile>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace PageCheck {

namespace {

using CipherKey::derive;
using CipherKey::kKeySize;

// SQLCipher 3's page format.
constexpr int kHmacKdfIterations = 2;
constexpr unsigned char kHmacSaltMask = 0x3a;
constexpr int kIvSize = 16;
constexpr int kHmacSize = 20;
constexpr int kReserve = 48; // IV and HMAC, rounded up to whole cipher blocks
constexpr int kPagesTried = 16;

QString saltFileOf(const QString& bookPath)
{
    return FileOps::realPath(bookPath) + QStringLiteral(".salt");
}

bool pageVerifies(const QByteArray& page, quint32 number, const unsigned char* hmacKey)
{
    const int size = int(page.size());
    const int start = number == 1 ? kSaltSize : 0;
    const int macAt = size - kReserve + kIvSize;
    // The code covers the encrypted bytes and the IV after them, then the page number.
    QByteArray input = page.mid(start, macAt - start);
    const unsigned char n[4] = {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
                                static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
    input.append(reinterpret_cast<const char*>(n), 4);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macSize = 0;
    if (!HMAC(EVP_sha1(), hmacKey, kKeySize, reinterpret_cast<const unsigned char*>(input.constData()),
              size_t(input.size()), mac, &macSize) ||
        macSize != kHmacSize)
        return false;
    return CRYPTO_memcmp(mac, page.constData() + macAt, kHmacSize) == 0;
}

} // namespace

QByteArray saltOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray s = f.read(kSaltSize);
    return s.size() == kSaltSize ? s : QByteArray();
}

bool anyPageVerifies(const QString& path, const QString& password, const QByteArray& salt)
{
    QFile f(path);
    if (password.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(qint64(4096) * kPagesTried);
    const QByteArray useSalt = salt.isEmpty() ? head.left(kSaltSize) : salt;
    if (useSalt.size() != kSaltSize)
        return false;
    unsigned char key[kKeySize], hmacKey[kKeySize];
    QByteArray hmacSalt = useSalt;
    for (char& c : hmacSalt)
        c = char(static_cast<unsigned char>(c) ^ kHmacSaltMask);
    const Secret::Utf8 pw(password);
    const bool derived =
        derive(pw.bytes(), useSalt, CipherKey::kIterations, key) &&
        derive(QByteArray(reinterpret_cast<const char*>(key), kKeySize), hmacSalt, kHmacKdfIterations, hmacKey);
    OPENSSL_cleanse(key, sizeof key);
    bool found = false;
    // The page size is not written in the clear; the usual ones are tried.
    for (const int pageSize : {1024, 4096})
        for (quint32 n = 1; derived && !found && qint64(n) * pageSize <= head.size() && n <= kPagesTried; ++n)
            found = pageVerifies(head.mid(qsizetype(n - 1) * pageSize, pageSize), n, hmacKey);
    OPENSSL_cleanse(hmacKey, sizeof hmacKey);
    return found;
}

void keepSalt(const QString& bookPath)
{
    const QByteArray salt = saltOf(bookPath);
    if (salt.isEmpty() || BookCopy::plainHeader(bookPath) || keptSalt(bookPath) == salt)
        return;
    const QString target = saltFileOf(bookPath);
    const QString temp = BookCopy::tempBeside(target, QStringLiteral("tmp"));
    QFile f(temp);
    if (temp.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(salt.toHex() + '\n') < 0 || !f.flush()) {
        QFile::remove(temp);
        return;
    }
    f.close();
    if (!FileOps::replace(temp, target))
        QFile::remove(temp);
}

QByteArray keptSalt(const QString& bookPath)
{
    // A few bytes of hex: anything larger, or not a file, is no salt of ours.
    QByteArray text;
    if (!FileOps::readRegular(saltFileOf(bookPath), 4096, &text))
        return {};
    const QByteArray s = QByteArray::fromHex(text.left(2 * kSaltSize + 1).trimmed());
    return s.size() == kSaltSize ? s : QByteArray();
}

} // namespace PageCheck
