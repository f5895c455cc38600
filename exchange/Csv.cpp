#include "exchange/Csv.h"

namespace Csv {

QList<Record> parse(const QString& text, QList<Issue>* issues)
{
    QList<Record> records;
    Record current;
    QString value;
    bool quoted = false, inField = false, anything = false;
    int line = 1;
    current.line = 1;
    auto endField = [&] {
        current.fields << value;
        value.clear();
        inField = false;
    };
    auto endRecord = [&] {
        endField();
        // A line with nothing on it is no record (a blank line at the end, say).
        if (anything || current.fields.size() > 1)
            records << current;
        current = Record();
        current.line = line;
        anything = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    value += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                value += c;
            }
        } else if (c == QLatin1Char('"') && !inField) {
            quoted = inField = anything = true;
        } else if (c == QLatin1Char(',')) {
            endField();
            anything = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ++line;
            endRecord();
        } else {
            value += c;
            inField = anything = true;
        }
        if (value.size() > kMaxField) {
            issues->append({int(records.size() + 1),
                            current.line,
                            {},
                            Issue::Error,
                            QStringLiteral("%1 行目の項目が長すぎます（%2 文字を超えています）。")
                                .arg(current.line)
                                .arg(kMaxField)});
            return records;
        }
    }
    if (quoted) {
        issues->append({int(records.size() + 1),
                        current.line,
                        {},
                        Issue::Error,
                        QStringLiteral("%1 行目で始まる引用符（\"）が閉じていません。").arg(current.line)});
        return records;
    }
    if (inField || anything || !current.fields.isEmpty())
        endRecord();
    return records;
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
