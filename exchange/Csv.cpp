#include "exchange/Csv.h"

#include "exchange/Stream.h"

#include <QIODevice>

namespace Csv {

bool Reader::fill()
{
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
    constexpr qint64 kPiece = 1 << 16;
    const qsizetype had = m_buf.size();
    m_buf.resize(had + kPiece);
    const qint64 n = Stream::readSome(m_in, m_buf.data() + had, kPiece);
    m_buf.truncate(had + std::max<qint64>(n, 0));
    return n > 0;
}

bool Reader::next(QList<QByteArray>* fields, int* line, Issue* error)
{
    fields->clear();
    QByteArray value;
    bool quoted = false, inField = false, anything = false;
    *line = m_line;
    auto tooLong = [&] {
        *error = {0,
                  *line,
                  {},
                  Issue::Error,
                  QStringLiteral("%1 行目の項目が長すぎます（%2 バイトを超えています）。").arg(*line).arg(kMaxField)};
        return false;
    };
    auto endField = [&] {
        fields->append(value);
        value.clear();
        inField = false;
    };
    auto tooMany = [&] {
        *error = {0,
                  *line,
                  {},
                  Issue::Error,
                  QStringLiteral("%1 行目の項目が多すぎます（%2 個を超えています）。").arg(*line).arg(kMaxFields)};
        return false;
    };
    for (;;) {
        if (m_pos >= m_buf.size() && !fill()) {
            if (quoted) {
                *error = {0,
                          *line,
                          {},
                          Issue::Error,
                          QStringLiteral("%1 行目で始まる引用符（\"）が閉じていません。").arg(*line)};
                return false;
            }
            if (inField || anything) {
                endField();
                return true;
            }
            return false;
        }
        // Runs of ordinary bytes are taken whole; only the bytes that mean something are
        // looked at one by one.
        const char* b = m_buf.constData();
        const qsizetype n = m_buf.size();
        qsizetype j = m_pos;
        if (quoted) {
            while (j < n && b[j] != '"' && b[j] != '\n')
                ++j;
        } else {
            while (j < n && b[j] != '"' && b[j] != ',' && b[j] != '\r' && b[j] != '\n')
                ++j;
            if (j > m_pos)
                inField = anything = true;
        }
        value.append(b + m_pos, j - m_pos);
        m_pos = j;
        if (m_pos == n) {
            if (value.size() > kMaxField)
                return tooLong();
            continue;
        }
        const char c = b[m_pos++];
        if (quoted) {
            if (c == '"') {
                if (m_pos >= m_buf.size())
                    fill();
                if (m_pos < m_buf.size() && m_buf.at(m_pos) == '"') {
                    value += c;
                    ++m_pos;
                } else {
                    quoted = false;
                }
            } else {
                ++m_line; // a line break inside quotes
                value += c;
            }
        } else if (c == '"' && !inField) {
            quoted = inField = anything = true;
        } else if (c == ',') {
            endField();
            anything = true;
            if (fields->size() >= kMaxFields)
                return tooMany();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r') {
                if (m_pos >= m_buf.size())
                    fill();
                if (m_pos < m_buf.size() && m_buf.at(m_pos) == '\n')
                    ++m_pos;
            }
            ++m_line;
            // A line with nothing on it is no record (a blank line at the end, say).
            if (!anything && !inField) {
                *line = m_line;
                continue;
            }
            endField();
            return true;
        } else {
            value += c; // a quote inside an unquoted field is kept as it is
            inField = anything = true;
        }
        if (value.size() > kMaxField)
            return tooLong();
    }
}

QString field(const QString& value)
{
    const bool quote = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                       value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
                       value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    if (!quote)
        return value;
    QString v = value;
    return QLatin1Char('"') + v.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

void appendField(QByteArray& out, QByteArrayView value)
{
    const bool quote = value.contains(',') || value.contains('"') || value.contains('\n') || value.contains('\r') ||
                       value.startsWith(' ') || value.endsWith(' ');
    if (!quote) {
        out.append(value);
        return;
    }
    out += '"';
    for (qsizetype from = 0;;) {
        const qsizetype q = value.indexOf('"', from);
        if (q < 0) {
            out.append(value.sliced(from));
            break;
        }
        out.append(value.sliced(from, q + 1 - from));
        out += '"';
        from = q + 1;
    }
    out += '"';
}

QString line(const QStringList& fields)
{
    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        out += field(fields[i]);
    }
    return out + QStringLiteral("\r\n");
}

} // namespace Csv
