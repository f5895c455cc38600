#include "platform/BoundGrid.h"

#include "store/RecordSource.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QStyledItemDelegate>

namespace {

// Text a little wider than its room is drawn narrowed to fit rather than cut: the design's font
// has narrower digits than the face that stands in for it, so "100-0001" would otherwise lose
// its last digits in the 郵便番号 column. Only past a fifth too wide is text cut, with an
// ellipsis. True when it drew.
bool narrowable(const QString& text, const QFontMetrics& fm, const QRect& room)
{
    const int advance = fm.horizontalAdvance(text);
    return advance > room.width() && advance * 4 <= room.width() * 5;
}

bool drawNarrowed(QPainter* p, const QRect& room, const QString& text, const QFontMetrics& fm, Qt::Alignment align)
{
    if (!narrowable(text, fm, room))
        return false;
    const int advance = fm.horizontalAdvance(text);
    p->save();
    p->translate(room.topLeft());
    p->scale(qreal(room.width()) / advance, 1.0);
    p->drawText(QRect(0, 0, advance, room.height()), (align & Qt::AlignVertical_Mask) | Qt::AlignLeft, text);
    p->restore();
    return true;
}

// The grid of the design leaves about two pixels beside a cell's text; Qt's styles leave three
// or more, which the narrow columns cannot spare.
class NarrowCells : public QProxyStyle {
public:
    int pixelMetric(PixelMetric m, const QStyleOption* option, const QWidget* widget) const override
    {
        if (m == PM_FocusFrameHMargin)
            return 1; // the text margin is this and one more
        if (m == PM_HeaderMargin)
            return 2;
        return QProxyStyle::pixelMetric(m, option, widget);
    }
    // A heading much wider than its column ends in an ellipsis, as a cell does, rather than being
    // cut at both sides of its centre.
    void drawControl(ControlElement e, const QStyleOption* option, QPainter* p, const QWidget* w) const override
    {
        if (const auto* h = qstyleoption_cast<const QStyleOptionHeader*>(option); h && e == CE_HeaderLabel) {
            QStyleOptionHeader label = *h;
            const int margin = pixelMetric(PM_HeaderMargin, h, w);
            const QRect room = h->rect.adjusted(margin, 0, -margin, 0);
            p->setPen(h->palette.color(QPalette::ButtonText));
            if (drawNarrowed(p, room, h->text, h->fontMetrics, Qt::AlignVCenter))
                return;
            label.text = h->fontMetrics.elidedText(h->text, Qt::ElideRight, room.width());
            QProxyStyle::drawControl(e, &label, p, w);
            return;
        }
        QProxyStyle::drawControl(e, option, p, w);
    }
};

QStyle* narrowCells()
{
    static QStyle* s = new NarrowCells;
    return s;
}

class FitCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        if (!narrowable(opt.text, opt.fontMetrics, room)) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const QString value = opt.text;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        p->setFont(opt.font);
        p->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        drawNarrowed(p, room, value, opt.fontMetrics, opt.displayAlignment);
    }
};

} // namespace

BoundGrid::BoundGrid(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSortingEnabled(false);
    setWordWrap(false);
    setTabKeyNavigation(false); // Tab leaves the grid for the next control
    setStyle(narrowCells());
    setItemDelegate(new FitCells(this));
    horizontalHeader()->setStyle(narrowCells());
    verticalHeader()->setStyle(narrowCells());
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setTextElideMode(Qt::ElideRight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumWidth(14);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &BoundGrid::headClick);
}

void BoundGrid::changeEvent(QEvent* e)
{
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // One line of text to a row, as the grid's rows are meant to be.
        const int h = fontMetrics().height() + 4;
        verticalHeader()->setMinimumSectionSize(h);
        verticalHeader()->setDefaultSectionSize(h);
    }
}

void BoundGrid::setSource(RecordSource* source)
{
    m_source = source;
    m_model = new RecordSourceModel(source, this);
    setModel(m_model);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        for (int c = 0; c < m_widths.size() && c < horizontalHeader()->count(); ++c)
            m_widths[c] = columnWidth(c);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { setColumnWidths(m_widths); });
    // The current cell's row is the source's current row.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (i.isValid() && m_source && i.row() != m_source->position())
            m_source->moveTo(i.row());
    });
}

void BoundGrid::setColumnWidths(const QList<int>& widths)
{
    m_widths = widths;
    for (int c = 0; c < widths.size() && c < horizontalHeader()->count(); ++c)
        setColumnWidth(c, widths[c]);
}

QString BoundGrid::columnDataField(int column) const
{
    return m_source ? m_source->fieldNames().value(column) : QString();
}
