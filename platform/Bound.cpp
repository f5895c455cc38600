#include "platform/Bound.h"

#include "store/RecordSource.h"

#include <limits>

template <class Base> BoundControl<Base>::~BoundControl()
{
    if (m_source)
        m_source->unbind(this);
}

template <class Base> void BoundControl<Base>::bindTo(RecordSource* source, const QString& field)
{
    m_source = source;
    m_field = field;
    source->bind(this);
}

template class BoundControl<QLineEdit>;
template class BoundControl<QLabel>;
template class BoundControl<QComboBox>;

BoundText::BoundText(QWidget* parent) : BoundControl<QLineEdit>(parent)
{
    // No length limit: a long stored value must show whole, or an edit would store it cut.
    setMaxLength(std::numeric_limits<int>::max());
    // Only the user's edits count as changes, not a value the source shows.
    connect(this, &QLineEdit::textEdited, this, [this] { m_changed = true; });
}

void BoundText::showValue(const QString& v)
{
    constexpr qsizetype kShown = 65536;
    m_hiddenTail = v.size() > kShown ? v.mid(kShown) : QString();
    setText(v.left(kShown));
    setCursorPosition(0);
    m_changed = false;
}

FieldListModel::FieldListModel(RecordSource* source, const QString& field, QObject* parent)
    : QAbstractListModel(parent), m_source(source), m_field(field)
{
    connect(source, &RecordSource::refreshed, this, &FieldListModel::reset);
    m_rows = source->rowCount();
}

void FieldListModel::reset()
{
    beginResetModel();
    m_rows = m_source->rowCount();
    endResetModel();
}

int FieldListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant FieldListModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !m_source || index.row() >= m_rows)
        return {};
    QStringList row;
    const qsizetype col = m_source->fieldNames().indexOf(m_field);
    return col >= 0 && m_source->rowValues(index.row(), &row) ? row.value(col) : QString();
}

bool FieldListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_source && (m_source->canFetchMore() || m_source->rowCount() > m_rows);
}

void FieldListModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_source)
        return;
    if (m_source->rowCount() <= m_rows)
        m_source->fetchMore(64);
    const int now = m_source->rowCount();
    if (now <= m_rows)
        return;
    beginInsertRows({}, m_rows, now - 1);
    m_rows = now;
    endInsertRows();
}

BoundCombo::BoundCombo(QWidget* parent) : BoundControl<QComboBox>(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // An editable combo completes what is typed from its list by default, case-insensitively:
    // "a" would become "ABC". What is typed is what is stored and searched.
    setCompleter(nullptr);
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (!m_loading)
            m_changed = true;
    });
}

void BoundCombo::setRowSource(RecordSource* source, const QString& listField)
{
    m_list = new FieldListModel(source, listField, this);
    // A new list puts its first item into the box; the text stays what it was.
    connect(m_list, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_textBeforeReload = currentText();
        m_loading = true;
    });
    setModel(m_list);
    connect(m_list, &QAbstractItemModel::modelReset, this, [this] {
        setEditText(m_textBeforeReload);
        m_loading = false;
    });
}

void BoundCombo::showValue(const QString& v)
{
    m_loading = true;
    setEditText(v);
    m_loading = false;
    m_changed = false;
}

QStringList BoundCombo::items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}
