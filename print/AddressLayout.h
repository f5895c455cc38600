#pragma once

#include "print/Vertical.h"

#include <QStringList>
#include <functional>

class PostalData;

// An address set in vertical columns as a Japanese reader expects: broken only at good places
// (before the building, after 丁目 番地 番 号 or the block number, after the municipality),
// never inside a number, a katakana or Latin word, or before a dash or a small kana; a second
// and third column indented; type made smaller evenly, never squeezed, down to a floor.
namespace AddressLayout {

struct Area {
    qreal length = 0;  // mm, the first column's
    qreal indent = 0;  // ems the following columns start lower
    qreal maxEm = 5.2; // mm
    qreal minEm = 3.5; // mm, the floor: smaller type is not printed
    int maxColumns = 3;
    // Where the building cannot start a column of its own in maxColumns, one more may be taken
    // for it before it is run on after the house number (a long building name in Kyoto, say).
    bool spareColumn = false;
    // The place name at the text's start, as Japan Post's data found it: where it ends, and where
    // its prefecture and city end (positions in the text). No column breaks inside it but there,
    // unless nothing else fits.
    qsizetype placeEnd = 0;
    QList<qsizetype> placeBreaks;
};

struct Result {
    QList<QList<Vertical::Cell>> columns;
    qreal em = 0; // mm
    bool fits = false;
};

// The place name `text` begins with, as `postal` knows it (nothing when it knows none).
void markPlace(Area& area, const QString& text, PostalData* postal);

// How bad a break before cell `i` is (lower is better); -1 where no break may fall.
int breakPenalty(const QList<Vertical::Cell>& cells, qsizetype i);

// Lays the text out in the fewest columns at the largest type that fits; a text that does not
// fit even at the floor comes back laid out at the floor with fits false.
Result layOut(const QString& text, const Vertical::Style& style, const QFont& font, const Area& area);

// The text written across in lines no wider than `width`, as `widthOf` measures them: broken at
// the same good places, the best of them in the later part of each line; a line with no allowed
// break in it is broken where it is full.
QStringList wrapAcross(const QString& text, qreal width, const std::function<qreal(const QString&)>& widthOf);

} // namespace AddressLayout
