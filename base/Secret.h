#pragma once

#include <QByteArray>
#include <QString>
#include <string.h>

// A password, or a text that carries one (a connect text), let go: its characters overwritten
// where this is their only holder, then the text emptied. A copy still shared with another holder
// is left for the last of them to wipe, so that nothing still in use is overwritten.
namespace Secret {

inline void wipe(QString& s)
{
    if (!s.isEmpty() && s.isDetached())
        explicit_bzero(s.data(), size_t(s.size()) * sizeof(QChar));
    s.clear();
}

inline void wipe(QByteArray& b)
{
    if (!b.isEmpty() && b.isDetached())
        explicit_bzero(b.data(), size_t(b.size()));
    b.clear();
}

} // namespace Secret
