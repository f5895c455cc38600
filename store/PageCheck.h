#pragma once

#include <QByteArray>
#include <QString>

// Reads an encrypted book's pages as SQLCipher writes them (each with its own message
// authentication code under a key derived from the password and the file's first 16 bytes), to
// tell a damaged book from a wrong password: under a wrong password no page verifies; with page
// 1 damaged, the others still do.
namespace PageCheck {

constexpr int kSaltSize = 16;

QByteArray saltOf(const QString& path);

// Whether any of the first pages verifies under `password`, the key derived with `salt` (the
// file's own when empty).
bool anyPageVerifies(const QString& path, const QString& password, const QByteArray& salt = {});

// The salt of the last good open is kept beside the book (it is no secret), so that damage inside
// the salt itself, which makes every page fail under any key, is told too.
void keepSalt(const QString& bookPath);
QByteArray keptSalt(const QString& bookPath);

} // namespace PageCheck
