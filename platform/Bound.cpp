#include "platform/Bound.h"

#include "platform/RecordSourceModel.h"
#include "store/LookAlikeKeys.h"
#include "store/RecordSource.h"

#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <algorithm>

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

bool BoundText::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString whole = text();
        // The room the style leaves for the text inside the frame and its margins.
        QStyleOptionFrame frame;
        initStyleOption(&frame);
        const int room = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this).width();
        if (echoMode() == QLineEdit::Normal && fontMetrics().horizontalAdvance(whole) > room) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), whole, this);
            return true;
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return BoundControl<QLineEdit>::event(e);
}

void BoundText::showValue(const QString& v)
{
    constexpr qsizetype kShown = 65536;
    m_hiddenTail = v.size() > kShown ? v.mid(kShown) : QString();
    setText(v.left(kShown));
    setCursorPosition(0);
    m_changed = false;
}

BoundCombo::BoundCombo(QWidget* parent) : BoundControl<QComboBox>(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // An editable combo completes what is typed from its list by default, case-insensitively:
    // "a" would become "ABC". What is typed is what is stored and searched.
    setCompleter(nullptr);
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!m_loading)
            m_changed = true;
        // A line edit tells of an edit after the handlers of textEdited ran, with the text as it
        // was typed: after a completion that is no longer the box's.
        if (!m_completing && text == lineEdit()->text())
            m_typed = text;
    });
    // A line edit tells of a user's edit before the change of text.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only what was typed at the end is completed (over a selection too): a character
        // deleted, which leaves a start of what was typed, stays deleted.
        const bool added = !m_typed.startsWith(text) && lineEdit()->cursorPosition() == text.size();
        if (m_completes && added)
            complete(text);
    });
}

namespace {
// Kana in one form, Latin in one case (the list's "Osaka" is offered for "os").
QString completionKey(const QString& s)
{
    return LookAlikeKeys::reading(s).toCaseFolded();
}
} // namespace

void BoundCombo::complete(const QString& typed)
{
    const QString key = completionKey(typed);
    if (key.isEmpty() || !m_list)
        return;
    const int column = modelColumn();
    for (int row = 0;; ++row) {
        while (row >= m_list->rowCount() && m_list->canFetchMore({}))
            m_list->fetchMore({});
        if (row >= m_list->rowCount())
            return;
        const QString item = m_list->data(m_list->index(row, column), Qt::EditRole).toString();
        if (!completionKey(item).startsWith(key))
            continue;
        // The shortest start of the value that reads as what was typed stays unselected.
        qsizetype kept = 1;
        while (kept < item.size() && completionKey(item.left(kept)).size() < key.size())
            ++kept;
        if (kept < item.size() && item[kept].isLowSurrogate())
            ++kept;
        m_completing = true;
        lineEdit()->setText(item);
        lineEdit()->setSelection(int(item.size()), int(kept - item.size()));
        m_typed = item.left(kept);
        m_completing = false;
        return;
    }
}

void BoundCombo::setRowSource(RecordSource* source, const QString& listField)
{
    m_list = new RecordSourceModel(source, this);
    // A new list puts its first item into the box; the text stays what it was.
    connect(m_list, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_textBeforeReload = currentText();
        m_loading = true;
    });
    setModel(m_list);
    setModelColumn(std::max<qsizetype>(0, source->fieldNames().indexOf(listField)));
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
