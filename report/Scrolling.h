#pragma once

#include <QScrollArea>

// A page in a scroll area of its own, so that the window fits a short screen.
inline QScrollArea* scrolling(QWidget* page)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    return area;
}
