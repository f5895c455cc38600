#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Window and control geometry is designed in twips, 1440 to the inch.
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

} // namespace Twips
