#include "platform/RecordSourceModel.h"

#include "store/RecordSource.h"

namespace {
constexpr int kCachedRows = 1024;
constexpr int kShownChars = 512;
} // namespace

RecordSourceModel::RecordSourceModel(RecordSource* source, QObject* parent)
    : QAbstractTableModel(parent), m_source(source)
{
    connect(source, &RecordSource::refreshed, this, &RecordSourceModel::reset);
    connect(source, &RecordSource::moved, this, [this] {
        if (m_rows > 0)
            emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    });
    m_rows = source->rowCount();
}

void RecordSourceModel::reset()
{
    beginResetModel();
    m_cache.clear();
    m_rows = m_source->rowCount();
    endResetModel();
}

int RecordSourceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RecordSourceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_source ? 0 : int(m_source->fieldNames().size());
}

QVariant RecordSourceModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !m_source || index.row() >= m_rows)
        return {};
    auto it = m_cache.constFind(index.row());
    if (it == m_cache.constEnd()) {
        QStringList values;
        m_source->rowValues(index.row(), &values); // a row deleted meanwhile shows empty
        if (m_cache.size() >= kCachedRows)
            m_cache.clear();
        it = m_cache.insert(index.row(), values);
    }
    // The value itself where it is taken (a combo's pick); shown, one line per cell, as the grid's
    // rows are one line high, and no cell more than a screen's width, so a longer value is cut
    // before the view measures it.
    QString v = it->value(index.column());
    if (role == Qt::EditRole)
        return v;
    if (v.size() > kShownChars)
        v = v.left(kShownChars) + QChar(0x2026);
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

QVariant RecordSourceModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || !m_source)
        return {};
    if (o == Qt::Horizontal)
        return m_source->fieldNames().value(section);
    // The record selector marks the current row.
    return section == m_source->position() && m_source->hasCurrent() ? QStringLiteral("▶") : QString();
}

Qt::ItemFlags RecordSourceModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool RecordSourceModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_source && (m_source->canFetchMore() || m_source->rowCount() > m_rows);
}

void RecordSourceModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_source)
        return;
    if (m_source->rowCount() <= m_rows)
        m_source->fetchMore();
    const int now = m_source->rowCount();
    if (now <= m_rows)
        return;
    beginInsertRows({}, m_rows, now - 1);
    m_rows = now;
    endInsertRows();
}
