#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Window and control geometry is designed in twips, 1440 to the inch, for a 9-point font. A
// twip follows the screen's logical resolution and the desktop's font size alike, as the user
// who chose a larger font expects every window, control and gap to grow with the text.
class QScreen;
class QWidget;

namespace Twips {

int toPx(int twips);
inline QSize size(int w, int h)
{
    return {toPx(w), toPx(h)};
}
inline QPoint point(int x, int y)
{
    return {toPx(x), toPx(y)};
}
inline QRect rect(int x, int y, int w, int h)
{
    return {point(x, y), size(w, h)};
}

// How much larger than the design's the desktop's font is; never below 1.
qreal fontScale();
void setFontScale(qreal scale);

// A size in pixels given for the design's font, grown with the desktop's.
int grown(int px);
// A window's first size, given in pixels for the design's font: grown with the desktop's, and
// never past nine tenths of the screen it opens on, so that its buttons stay on the screen.
// `on`: the screen it is to open on, where that is not yet the window's own.
void resizeGrown(QWidget* window, int widthPx, int heightPx, const QScreen* on = nullptr);

} // namespace Twips
