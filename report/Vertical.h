#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

// Vertical writing for the address side of postcards.
namespace Vertical {

// Digits become kanji numerals, Latin letters and signs full-width, half-width katakana
// full-width, blanks ideographic spaces.
QString convert(const QString& text);

// Glyphs that are turned a quarter right in a vertical line: long-vowel marks, dashes, waves,
// brackets.
bool isRotated(QChar c);

// Draws the text top to bottom, centred on topCentre's x, starting at its y, in at most `length`
// (device units). A line too long for its length is compressed, never cut off.
void drawColumn(QPainter& p, const QString& text, QPointF topCentre, qreal length, const QFont& font);

} // namespace Vertical
