#include "legacy/LegacyMapping.h"

#include "store/Table.h"

#include <QSet>

namespace LegacyMapping {

Mapped map(const QStringList& columns, const QList<MdbSource::Row>& rows)
{
    Mapped m;
    const QStringList& fields = Table::fields();
    // For each field of the book, the old column that holds it, or -1: a field the old table
    // lacks stays empty.
    QList<int> from(fields.size(), -1);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const qsizetype f = fields.indexOf(columns[c]);
        if (f < 0)
            m.unknownColumns << columns[c];
        else
            from[f] = int(c);
    }
    qint64 largest = 0;
    QList<bool> hasId;
    QSet<qint64> used;
    for (const MdbSource::Row& row : rows) {
        Record r;
        bool ok = false;
        if (from[0] >= 0 && !row.value(from[0]).null)
            r.id = row.value(from[0]).text.toLongLong(&ok);
        // An identifier given twice (a table without a key) is given once; the other is renumbered.
        hasId << (ok && r.id > 0 && !used.contains(r.id));
        if (hasId.last()) {
            used.insert(r.id);
            largest = std::max(largest, r.id);
        }
        for (qsizetype f = 1; f < fields.size(); ++f)
            r.fields << (from[f] >= 0 ? row.value(from[f]) : MdbSource::Value{QString(), false});
        m.records << r;
    }
    for (qsizetype i = 0; i < m.records.size(); ++i)
        if (!hasId[i])
            m.records[i].id = ++largest;
    return m;
}

} // namespace LegacyMapping
