#pragma once

#include <QString>

// The desktop's keyring (Secret Service) for the server password: never a file of ours. Where no
// keyring runs, nothing is stored and the password is asked at each sync.
namespace Keyring {

// False when there is no keyring or no password stored for `account`.
bool read(const QString& account, QString* password);
bool write(const QString& account, const QString& password);
bool forget(const QString& account);

} // namespace Keyring
