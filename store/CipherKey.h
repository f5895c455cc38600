#pragma once

#include <QByteArray>
#include <QString>

// SQLCipher 3 stretches a password with the file's salt (its first 16 bytes) whenever a
// connection is keyed: tens of milliseconds, on purpose. A start keys the book, its new backup
// and the backups it checks; each would pay that again for the same password. The key the
// password comes to is derived here instead, once per salt, and kept for the run (as the password
// itself is), so that every file with that salt is keyed with it raw.
namespace CipherKey {

constexpr int kSaltSize = 16;
constexpr int kKeySize = 32;
constexpr int kIterations = 64000; // SQLCipher 3's default, which every book of ours is written with

// PBKDF2-HMAC-SHA1 as SQLCipher 3 derives its keys; `out` takes kKeySize bytes.
bool derive(const QByteArray& secret, const QByteArray& salt, int iterations, unsigned char* out);

// The raw key ("x'<key><salt>'", as sqlite3_key takes it) that `password` gives a file with
// `salt`: the kept one, else derived now (not kept until keep() says it opened the file). Empty
// for an empty password or a salt that is not whole.
QByteArray rawFor(const QString& password, const QByteArray& salt);
void keep(const QString& password, const QByteArray& raw);

// What a connection to the file at `path` is keyed with: the kept raw key for its salt, else the
// password itself, for SQLCipher to derive.
QByteArray forFile(const QString& path, const QString& password);

// Lets go of every kept key: a password changed, or a start measured as the first.
void forgetAll();

// The salt a raw key was made for.
QByteArray saltOf(const QByteArray& raw);

// SHA-256 of `prefix` and then the password's UTF-8 bytes, with no copy of the password left in
// memory afterwards (the hash's own buffer, which holds the last bytes it was given, is cleansed
// too): a digest to compare or look up passwords by.
QByteArray passwordDigest(const QByteArray& prefix, const QString& password);

} // namespace CipherKey
