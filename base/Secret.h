#pragma once

#include <QByteArray>
#include <QString>
#include <string.h>
#include <utility>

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

// A password's UTF-8 bytes for a call that takes them (a key, a hash), overwritten when the holder
// goes: a copy made for one call is never left behind in freed memory.
class Utf8 {
public:
    explicit Utf8(const QString& s) : m_bytes(s.toUtf8()) {}
    // Takes over bytes that may hold a password (a key that is the password itself).
    explicit Utf8(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    ~Utf8() { wipe(m_bytes); }
    Utf8(const Utf8&) = delete;
    Utf8& operator=(const Utf8&) = delete;
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

} // namespace Secret
