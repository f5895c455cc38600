/*
 * Paints the icon in code on a 16-by-16 grid scaled to the requested pixel size; icon() bundles a
 * separate rendering for each of its two sizes.
 */
#include "platform/AppIcon.h"

#include <QFont>
#include <QPainter>

namespace AppIcon {

QPixmap pixmap(int size)
{
    // Drawn from the 16-colour palette: navy cover, white pages, red ribbon, white glyph.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const qreal u = size / 16.0;
    p.scale(u, u);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    // Painted before the cover, which then hides all but the edges: the pages span x 3 to 15, the
    // cover x 1 to 13.
    p.drawRect(QRectF(3, 1.5, 12, 14));
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(QRectF(1, 1, 12, 14));
    p.setBrush(QColor(128, 128, 128));
    p.drawRect(QRectF(13, 2, 1, 13));
    p.setBrush(QColor(255, 0, 0));
    p.drawRect(QRectF(10, 0, 2, 5));
    p.setPen(QColor(255, 255, 255));
    QFont f(QStringLiteral("ＭＳ ゴシック"));
    f.setPixelSize(10);
    f.setBold(true);
    f.setStyleStrategy(size <= 16 ? QFont::NoAntialias : QFont::PreferAntialias);
    p.setFont(f);
    p.drawText(QRectF(1, 3, 12, 12), Qt::AlignCenter, QStringLiteral("ぬ"));
    return pm;
}

QIcon icon()
{
    QIcon i;
    i.addPixmap(pixmap(16));
    i.addPixmap(pixmap(32));
    return i;
}

} // namespace AppIcon
