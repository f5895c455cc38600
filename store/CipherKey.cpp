#include "store/CipherKey.h"

#include <QCryptographicHash>
#include <QFile>
#include <map>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace CipherKey {

namespace {

// A start's backup checks its copies on a thread of its own.
std::mutex& lock()
{
    static std::mutex m;
    return m;
}

// By salt and a digest of the password, so that the password itself is not kept here.
std::map<QByteArray, QByteArray>& kept()
{
    static std::map<QByteArray, QByteArray> k;
    return k;
}

constexpr std::size_t kMostKept = 16;

QByteArray entryOf(const QString& password, const QByteArray& salt)
{
    return salt + QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

bool derive(const QByteArray& secret, const QByteArray& salt, int iterations, unsigned char* out)
{
    return PKCS5_PBKDF2_HMAC_SHA1(secret.constData(), int(secret.size()),
                                  reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                                  iterations, kKeySize, out) == 1;
}

QByteArray rawFor(const QString& password, const QByteArray& salt)
{
    if (password.isEmpty() || salt.size() != kSaltSize)
        return {};
    {
        std::lock_guard<std::mutex> g(lock());
        const auto it = kept().find(entryOf(password, salt));
        if (it != kept().end())
            return it->second;
    }
    unsigned char key[kKeySize];
    QByteArray pw = password.toUtf8();
    const bool ok = derive(pw, salt, kIterations, key);
    pw.fill('\0');
    QByteArray raw;
    if (ok)
        raw = "x'" + QByteArray(reinterpret_cast<const char*>(key), kKeySize).toHex() + salt.toHex() + '\'';
    OPENSSL_cleanse(key, sizeof key);
    return raw;
}

void keep(const QString& password, const QByteArray& raw)
{
    const QByteArray salt = saltOf(raw);
    if (password.isEmpty() || salt.isEmpty())
        return;
    std::lock_guard<std::mutex> g(lock());
    if (kept().size() >= kMostKept) {
        for (auto& [entry, old] : kept())
            old.fill('\0');
        kept().clear();
    }
    kept()[entryOf(password, salt)] = raw;
}

QByteArray forFile(const QString& path, const QString& password)
{
    if (password.isEmpty())
        return {};
    QFile f(path);
    const QByteArray salt = f.open(QIODevice::ReadOnly) ? f.read(kSaltSize) : QByteArray();
    if (salt.size() == kSaltSize) {
        std::lock_guard<std::mutex> g(lock());
        const auto it = kept().find(entryOf(password, salt));
        if (it != kept().end())
            return it->second;
    }
    return password.toUtf8();
}

void forgetAll()
{
    std::lock_guard<std::mutex> g(lock());
    for (auto& [entry, raw] : kept())
        raw.fill('\0');
    kept().clear();
}

QByteArray saltOf(const QByteArray& raw)
{
    constexpr int size = 2 + 2 * (kKeySize + kSaltSize) + 1;
    if (raw.size() != size || !raw.startsWith("x'"))
        return {};
    return QByteArray::fromHex(raw.mid(2 + 2 * kKeySize, 2 * kSaltSize));
}

} // namespace CipherKey
