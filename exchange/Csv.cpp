#include "exchange/Csv.h"

#include <QIODevice>

namespace Csv {

bool Reader::fill()
{
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
    const QByteArray more = m_in.read(1 << 16);
    m_buf += more;
    return !more.isEmpty();
}

bool Reader::next(QList<QByteArray>* fields, int* line, Issue* error)
{
    fields->clear();
    QByteArray value;
    bool quoted = false, inField = false, anything = false;
    *line = m_line;
    auto endField = [&] {
        fields->append(value);
        value.clear();
        inField = false;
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
        const char c = m_buf[m_pos++];
        if (quoted) {
            if (c == '"') {
                if (m_pos >= m_buf.size())
                    fill();
                if (m_pos < m_buf.size() && m_buf[m_pos] == '"') {
                    value += c;
                    ++m_pos;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n')
                    ++m_line;
                value += c;
            }
        } else if (c == '"' && !inField) {
            quoted = inField = anything = true;
        } else if (c == ',') {
            endField();
            anything = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r') {
                if (m_pos >= m_buf.size())
                    fill();
                if (m_pos < m_buf.size() && m_buf[m_pos] == '\n')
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
            value += c;
            inField = anything = true;
        }
        if (value.size() > kMaxField) {
            *error = {
                0,
                *line,
                {},
                Issue::Error,
                QStringLiteral("%1 行目の項目が長すぎます（%2 バイトを超えています）。").arg(*line).arg(kMaxField)};
            return false;
        }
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
