#include "platform/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace Twips {

namespace {

qreal scale = 1.0;

} // namespace

int toPx(int twips)
{
    const QScreen* s = QGuiApplication::primaryScreen();
    const qreal dpi = s ? s->logicalDotsPerInch() : 96.0;
    return int(std::lround(twips * dpi * scale / 1440.0));
}

qreal fontScale()
{
    return scale;
}

void setFontScale(qreal s)
{
    scale = std::max<qreal>(1.0, s);
}

int grown(int px)
{
    return int(std::lround(px * scale));
}

void resizeGrown(QWidget* window, int widthPx, int heightPx, const QScreen* on)
{
    const QScreen* screen = on ? on : window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, grown(widthPx), grown(heightPx));
    window->resize(std::min(grown(widthPx), room.width() * 9 / 10), std::min(grown(heightPx), room.height() * 9 / 10));
}

} // namespace Twips
