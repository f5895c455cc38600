#include "store/StatementPlan.h"

#include "store/Table.h"

#include <QRegularExpression>

namespace {

// A statement ending in one ordering term, "Order By [field]" or "Order By field".
const QRegularExpression& orderedBy()
{
    static const QRegularExpression re(QStringLiteral("\\s+order\\s+by\\s+\\[?([^\\]\\s,]+)\\]?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A statement whose whole condition is a lower bound on the identifier.
const QRegularExpression& lowerBound()
{
    static const QRegularExpression re(QStringLiteral("^(.*\\S)\\s+where\\s+\\[?%1\\]?\\s*(>=|>)\\s*(\\d{1,18})\\s*$")
                                           .arg(QRegularExpression::escape(Table::IdField)),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// The distinct lists of the windows: one field over the whole table.
const QRegularExpression& distinctList()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*select\\s+distinct\\s+(?:%1\\.)?([^\\s.]+)\\s+from\\s+%1\\s+where\\s+0\\s*<=\\s*%2\\s*$")
            .arg(QRegularExpression::escape(Table::Name), QRegularExpression::escape(Table::IdField)),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QString& table()
{
    static const QString t = Table::quoted(Table::Name);
    return t;
}

const QString& id()
{
    static const QString i = Table::quoted(Table::IdField);
    return i;
}

} // namespace

StatementPlan StatementPlan::of(const QString& text, bool keyset)
{
    StatementPlan p;
    const QString full = text == Table::Name ? QStringLiteral("SELECT * FROM ") + table() : text;
    if (keyset) {
        const auto m = orderedBy().match(full);
        const QString rest = m.hasMatch() ? full.left(m.capturedStart()) : full;
        // Without an ordering, SQLite reads these statements in identifier order: by the
        // table itself, or by an index whose entries end in the identifier.
        if ((!m.hasMatch() || m.captured(1) == Table::IdField) &&
            !rest.contains(QStringLiteral("order"), Qt::CaseInsensitive)) {
            p.kind = Seek;
            p.base = rest;
            if (const auto b = lowerBound().match(rest); b.hasMatch()) {
                p.base = b.captured(1);
                p.after = b.captured(3).toLongLong() - (b.captured(2) == QLatin1String(">=") ? 1 : 0);
            }
        } else {
            p.kind = Sorted;
        }
        return p;
    }
    const auto m = distinctList().match(full);
    if (m.hasMatch() && Table::isField(m.captured(1))) {
        p.kind = Distinct;
        p.field = m.captured(1);
    }
    return p;
}

QString StatementPlan::pageSql() const
{
    return QStringLiteral("SELECT %1 FROM (%2) WHERE %1 > :after ORDER BY %1 LIMIT :rows").arg(id(), base);
}

QString StatementPlan::hasNullSql() const
{
    return QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL AND 0 <= %3 LIMIT 1")
        .arg(table(), Table::quoted(field), id());
}

QString StatementPlan::firstSql() const
{
    // Every value of a text field is at least the empty text; "IS NOT NULL" would not use the index.
    return QStringLiteral("SELECT %2 FROM %1 WHERE %2 >= '' AND 0 <= %3 ORDER BY %2 LIMIT 1")
        .arg(table(), Table::quoted(field), id());
}

QString StatementPlan::nextSql() const
{
    return QStringLiteral("SELECT %2 FROM %1 WHERE %2 > :after AND 0 <= %3 ORDER BY %2 LIMIT 1")
        .arg(table(), Table::quoted(field), id());
}

QString StatementPlan::allSql() const
{
    return QStringLiteral("SELECT DISTINCT %2 FROM %1 WHERE 0 <= %3 ORDER BY %2")
        .arg(table(), Table::quoted(field), id());
}
