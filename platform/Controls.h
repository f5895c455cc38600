#pragma once

#include <QLabel>
#include <QPushButton>

// Plain controls placed in twips, each named as its design names it so that code and tests
// find them the same way.
namespace Controls {

// Enter and keypad Enter press a focused button, as Space does: "no default button" only means
// that Enter in a box presses nothing.
void clickOnEnter(QAbstractButton* b);
QPushButton* button(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h);
QLabel* label(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h);
void place(QWidget* w, const QString& name, int x, int y, int width, int height);
void setTabOrder(const QList<QWidget*>& order);

} // namespace Controls
