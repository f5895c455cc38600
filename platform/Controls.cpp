#include "platform/Controls.h"

#include "platform/Twips.h"

namespace Controls {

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
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace Controls
