#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>

class QPainter;
class QPagedPaintDevice;

// The address side of a standard Japanese postcard, 100 × 148 mm, one card per record.
namespace Postcard {

struct Options {
    bool drawBoxes = false; // the postal-code boxes in red, for plain paper and the preview
};

// In millimetres from the card's top-left corner.
QRectF digitBox(int index);
QString postalDigits(const QString& postalCode);

// Draws one card into the painter, whose device unit is `dotsPerMm` dots to the millimetre.
void draw(QPainter& p, qreal dotsPerMm, const QStringList& record, const Options& options);
// One page per record on a device set up for postcards; false when nothing could be drawn.
bool render(QPagedPaintDevice* device, const QList<QStringList>& records, const Options& options);
void setUpPage(QPagedPaintDevice* device);

} // namespace Postcard
