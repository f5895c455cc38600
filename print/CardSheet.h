#pragma once

// The card's geometry and face, which its boxes, its names and its drawing share (the print
// layer's own; nothing outside it includes this).
#include "print/Postcard.h"
#include "print/Typeface.h"

#include <QFont>
#include <QSizeF>
#include <functional>

class QPainter;

namespace Postcard {

// Japan Post's recipient boxes: left edges and top, in mm from the card's top-left corner.
inline constexpr qreal kBoxLeft[7] = {44.3, 51.3, 58.3, 65.9, 72.7, 79.5, 86.3};
inline constexpr qreal kBoxTop = 12.0, kBoxWidth = 5.7, kBoxHeight = 8.0;
// The sender's boxes at the lower left.
inline constexpr qreal kSenderBoxLeft[7] = {5.7, 9.7, 13.7, 18.6, 22.6, 26.6, 30.6};
inline constexpr qreal kSenderBoxTop = 125.0, kSenderBoxWidth = 3.8, kSenderBoxHeight = 6.0;

// The address: columns from under the rightmost box leftwards.
inline constexpr qreal kAddressRight = 92.0, kAddressTop = 26.0, kAddressBottom = 116.0;
inline constexpr qreal kAddressMaxEm = 5.6, kColumnGap = 1.25; // column pitch in ems
// The name: on the card's centre line, in the height below the boxes.
inline constexpr qreal kNameCentre = 50.0, kNameTop = 26.0, kNameBottom = 136.0, kNameMaxEm = 10.0;
// The sender: small, at the lower left, above the sender's boxes.
inline constexpr qreal kSenderRight = 34.0, kSenderTop = 70.0, kSenderBottom = 121.0, kSenderMaxEm = 4.2;
inline constexpr qreal kFloorEm = 3.5; // smaller type is not printed
// The sender's own: smaller than the recipient's, as a card's return address is.
inline constexpr qreal kSenderFloorEm = 3.0;

// Where things go on each kind: the card's geometry moved with the right edge (the postal
// boxes keep their distance from it), the name on the centre line, in the height below the
// boxes.
struct Sheet {
    QSizeF size;
    qreal shift; // mm the boxes and the address stand right of the card's
    qreal addressBottom, nameTop, nameBottom, nameMaxEm;
    bool sender;
};

inline Sheet sheetOf(Kind k)
{
    switch (k) {
    case Envelope3:
        return {{120, 235}, 20, 170, 34, 205, 14, false};
    case Envelope4:
        return {{90, 205}, -10, 150, 32, 180, 12, false};
    case Card:
        break;
    }
    return {{100, 148}, 0, kAddressBottom, kNameTop, kNameBottom, kNameMaxEm, true};
}

// The face the card is set in (the 明朝 unless the options chose another).
inline QFont mincho()
{
    return Typeface::current();
}

inline QString honorificOf(const Options& o)
{
    return o.honorific == QLatin1String("none") ? QString() : o.honorific;
}

// The postal code's digits in their boxes (`box` gives each box in mm), and the boxes themselves
// in red for plain paper.
void drawDigits(QPainter& p, qreal mm, const QString& digits, const std::function<QRectF(int)>& box, qreal heightMm);
void drawBoxes(QPainter& p, qreal mm, Kind kind, bool sender);
// 〒１２３－４５６７, for a card without boxes of its own for the code.
QString fullWidthPostal(const QString& digits);

} // namespace Postcard
