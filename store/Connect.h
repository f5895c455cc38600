#pragma once

#include <QString>

// Connect texts carry the password after "PWD=" (any case), exactly as typed: it may hold ";",
// blanks or any character, so nothing after the marker is parsed.
namespace Connect {

inline QString direct(const QString& password)
{
    return QStringLiteral(";pwd=") + password;
}
inline QString source(const QString& password)
{
    return QStringLiteral(";PWD=") + password;
}

// False when the text carries no password marker at all.
bool password(const QString& connect, QString* password);

} // namespace Connect
