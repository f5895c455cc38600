/*
 * Creates buttons and labels from twip coordinates, with place() setting name and geometry.
 * Buttons also share one event filter that turns Return and keypad Enter into a click.
 */
#include "platform/Controls.h"

#include "platform/Twips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace Controls {

namespace {

class EnterClicks : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        auto* b = qobject_cast<QAbstractButton*>(o);
        if (!b || (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter))
            return false;
        if (!k->isAutoRepeat() && b->isEnabled())
            b->click();
        // The key is consumed even when it auto-repeats or the button is disabled, so holding it
        // clicks once and the press goes no further.
        return true;
    }
};

} // namespace

void clickOnEnter(QAbstractButton* b)
{
    // One stateless filter serves every button; its parent is qApp, so the application object must
    // exist before the first call.
    static EnterClicks* filter = new EnterClicks(qApp);
    b->installEventFilter(filter);
}

void place(QWidget* w, const QString& name, int x, int y, int width, int height)
{
    w->setObjectName(name);
    w->setGeometry(Twips::rect(x, y, width, height));
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h)
{
    auto* b = new QPushButton(caption, parent);
    // No button is a window's default: Enter in a box never presses one.
    b->setAutoDefault(false);
    b->setDefault(false);
    clickOnEnter(b);
    place(b, name, x, y, w, h);
    return b;
}

QLabel* label(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h)
{
    auto* l = new QLabel(caption, parent);
    place(l, name, x, y, w, h);
    return l;
}

void setTabOrder(const QList<QWidget*>& order)
{
    // Three widgets make two links, in list order; fewer than two make none.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace Controls
