#include "exchange/Stream.h"

#include <QFile>
#include <cstring>
#include <poll.h>

namespace Stream {

namespace {

// Waits until the descriptor has something to say (bytes or its end); false when it cannot.
bool waitForInput(int fd)
{
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, -1);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

qint64 readSome(QIODevice& in, char* data, qint64 max)
{
    if (max <= 0)
        return 0;
    bool waited = false;
    for (;;) {
        const qint64 n = in.read(data, max);
        if (n > 0 || !in.isSequential())
            return n;
        // Nothing now: a socket or a process says when more comes; a file descriptor is asked
        // directly. Nothing again right after it said it was ready is the end.
        if (const auto* f = qobject_cast<QFile*>(&in); f && f->handle() >= 0) {
            if (waited || !waitForInput(f->handle()))
                return n;
            waited = true;
            continue;
        }
        if (!in.waitForReadyRead(-1))
            return n;
    }
}

QByteArray readUpTo(QIODevice& in, qint64 max)
{
    QByteArray out(max, Qt::Uninitialized);
    qint64 have = 0;
    while (have < max) {
        const qint64 n = readSome(in, out.data() + have, max - have);
        if (n <= 0)
            break;
        have += n;
    }
    out.truncate(have);
    return out;
}

Prefixed::Prefixed(QByteArray head, QIODevice& rest) : m_head(std::move(head)), m_rest(rest)
{
    open(QIODevice::ReadOnly);
}

qint64 Prefixed::bytesAvailable() const
{
    return m_head.size() - m_at + m_rest.bytesAvailable() + QIODevice::bytesAvailable();
}

qint64 Prefixed::readData(char* data, qint64 max)
{
    if (m_at < m_head.size()) {
        const qint64 n = std::min<qint64>(max, m_head.size() - m_at);
        std::memcpy(data, m_head.constData() + m_at, size_t(n));
        m_at += n;
        if (m_at == m_head.size()) {
            m_head = QByteArray();
            m_at = 0;
        }
        return n;
    }
    const qint64 n = readSome(m_rest, data, max);
    return n < 0 ? -1 : n;
}

FromUtf16::FromUtf16(QIODevice& in, bool bigEndian)
    : m_in(in), m_decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE)
{
    open(QIODevice::ReadOnly);
}

qint64 FromUtf16::readData(char* data, qint64 max)
{
    while (m_at == m_out.size()) {
        char piece[1 << 15];
        const qint64 n = readSome(m_in, piece, sizeof piece);
        if (n <= 0)
            return 0;
        // The decoder keeps half a character across pieces.
        m_out = QString(m_decoder.decode(QByteArrayView(piece, n))).toUtf8();
        m_at = 0;
    }
    const qint64 n = std::min<qint64>(max, m_out.size() - m_at);
    std::memcpy(data, m_out.constData() + m_at, size_t(n));
    m_at += n;
    return n;
}

bool utf16Bom(QByteArrayView start, bool* bigEndian)
{
    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF")) {
        *bigEndian = start.startsWith("\xFE\xFF");
        return true;
    }
    return false;
}

} // namespace Stream
