#pragma once

#include "exchange/Stream.h"

#include <QByteArray>
#include <QIODevice>
#include <cstring>

namespace VCard::detail {

// Logical lines, read from a device one at a time: folded lines joined at the byte level (a line
// break and one blank), and quoted-printable soft breaks ("=" at a line's end) joined before
// anything is decoded. A line ends at LF, CR LF, a CR alone (old Macs) or CR CR LF (iOS 5 and 6);
// NUL bytes, which no text holds, are taken out and counted.
class LineReader {
public:
    explicit LineReader(QIODevice& in) : m_in(in) {}

    // False at the end; *tooLong when a line, joined, is longer than any card's could be.
    bool next(QByteArray* line, int* lineNo, bool* tooLong)
    {
        if (!m_havePending && !physical(&m_pending))
            return false;
        std::swap(*line, m_pending);
        *lineNo = m_pendingNo;
        m_havePending = false;
        // Decided once from the line's head: looking again at every joined piece made a long
        // quoted-printable value cost the square of its length.
        const bool qp = quotedPrintable(*line);
        for (;;) {
            if (m_tooLong) {
                *tooLong = true;
                return true;
            }
            if (qp && line->endsWith('=')) {
                if (!physical(&m_more))
                    return true;
                line->chop(1);
                join(line, m_more, 0);
                continue;
            }
            if (!physical(&m_pending))
                return true;
            if (m_pending.startsWith(' ') || m_pending.startsWith('\t')) {
                join(line, m_pending, 1);
                continue;
            }
            m_havePending = true;
            return true;
        }
    }

    int nulsDropped() const { return m_nuls; }

private:
    static bool quotedPrintable(const QByteArray& line)
    {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArrayView head = QByteArrayView(line).first(colon);
        for (qsizetype i = 0; i + 16 <= head.size(); ++i)
            if (head.sliced(i, 16).compare("QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    void join(QByteArray* line, const QByteArray& piece, qsizetype skip)
    {
        if (line->size() + piece.size() - skip > kMaxLine) {
            m_tooLong = true;
            return;
        }
        line->append(piece.constData() + skip, piece.size() - skip);
    }

    // The device is read in large pieces and cut into lines here: a line at a time through the
    // device would cost more than all the rest of reading a card.
    bool physical(QByteArray* l)
    {
        l->resize(0); // keeps the room it had
        bool any = false;
        for (;;) {
            if (m_pos == m_end && !more())
                break;
            any = true;
            const char* from = m_buf.constData() + m_pos;
            const size_t left = size_t(m_end - m_pos);
            const auto* nl = static_cast<const char*>(std::memchr(from, '\n', left));
            const auto* cr = static_cast<const char*>(std::memchr(from, '\r', nl ? size_t(nl - from) : left));
            const char* stop = cr ? cr : nl;
            const qsizetype take = stop ? stop - from : m_end - m_pos;
            // A piece at a time, so that a line of any length is refused without being held whole.
            if (l->size() + take > kMaxLine) {
                m_tooLong = true;
                break;
            }
            l->append(from, take);
            m_pos += take;
            if (stop) {
                skipBreak();
                break;
            }
        }
        if (!any)
            return false;
        ++m_no;
        m_pendingNo = m_no;
        if (const qsizetype nuls = l->count('\0')) {
            m_nuls += int(nuls);
            l->replace(QByteArrayView("\0", 1), QByteArrayView());
        }
        return true;
    }

    // At a CR or LF: past the whole line end.
    void skipBreak()
    {
        if (m_buf[m_pos++] == '\n')
            return;
        if (!available(1))
            return;
        if (m_buf[m_pos] == '\n') {
            ++m_pos;
        } else if (m_buf[m_pos] == '\r' && available(2) && m_buf[m_pos + 1] == '\n') {
            m_pos += 2;
        }
    }

    bool available(qsizetype n)
    {
        while (m_end - m_pos < n)
            if (!more())
                return false;
        return true;
    }

    // Reads more after what is left of the buffer.
    bool more()
    {
        const qsizetype keep = m_end - m_pos;
        if (keep > 0 && m_pos > 0)
            std::memmove(m_buf.data(), m_buf.constData() + m_pos, size_t(keep));
        m_pos = 0;
        m_end = keep;
        // No more room than a short card (a sync reads them one at a time) needs.
        const qint64 want = m_in.isSequential() ? kPiece : qBound<qint64>(1, m_in.bytesAvailable(), kPiece);
        m_buf.resize(keep + want);
        const qint64 n = Stream::readSome(m_in, m_buf.data() + keep, want);
        if (n > 0)
            m_end += n;
        return n > 0;
    }

    static constexpr qint64 kMaxLine = 16 * 1024 * 1024;
    static constexpr qint64 kPiece = 1 << 16;
    QIODevice& m_in;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    QByteArray m_pending;
    QByteArray m_more;
    bool m_havePending = false;
    bool m_tooLong = false;
    int m_no = 0;
    int m_pendingNo = 0;
    int m_nuls = 0;
};

} // namespace VCard::detail
