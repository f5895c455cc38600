#include "store/CipherKey.h"
#include "base/Secret.h"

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
    return salt + passwordDigest(salt, password);
}

QByteArray keptFor(const QString& password, const QByteArray& salt)
{
    std::lock_guard<std::mutex> g(lock());
    const auto it = kept().find(entryOf(password, salt));
    return it != kept().end() ? it->second : QByteArray();
}

// With the lock held.
void wipeAll()
{
    for (auto& [entry, raw] : kept())
        Secret::wipe(raw);
    kept().clear();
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
    if (const QByteArray raw = keptFor(password, salt); !raw.isEmpty())
        return raw;
    unsigned char key[kKeySize];
    const bool ok = derive(Secret::Utf8(password).bytes(), salt, kIterations, key);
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
    if (kept().size() >= kMostKept)
        wipeAll();
    kept()[entryOf(password, salt)] = raw;
}

QByteArray forFile(const QString& path, const QString& password)
{
    if (password.isEmpty())
        return {};
    QFile f(path);
    const QByteArray salt = f.open(QIODevice::ReadOnly) ? f.read(kSaltSize) : QByteArray();
    const QByteArray raw = salt.size() == kSaltSize ? keptFor(password, salt) : QByteArray();
    return raw.isEmpty() ? password.toUtf8() : raw;
}

void forgetAll()
{
    std::lock_guard<std::mutex> g(lock());
    wipeAll();
}

QByteArray passwordDigest(const QByteArray& prefix, const QString& password)
{
    const Secret::Utf8 pw(password);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) &&
                    EVP_DigestUpdate(ctx, prefix.constData(), size_t(prefix.size())) &&
                    EVP_DigestUpdate(ctx, pw.bytes().constData(), size_t(pw.bytes().size())) &&
                    EVP_DigestFinal_ex(ctx, out, &size);
    EVP_MD_CTX_free(ctx); // cleanses what it held
    return ok ? QByteArray(reinterpret_cast<const char*>(out), int(size)) : QByteArray();
}

QByteArray saltOf(const QByteArray& raw)
{
    constexpr int size = 2 + 2 * (kKeySize + kSaltSize) + 1;
    if (raw.size() != size || !raw.startsWith("x'"))
        return {};
    return QByteArray::fromHex(raw.mid(2 + 2 * kKeySize, 2 * kSaltSize));
}

} // namespace CipherKey
