#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

class QPainter;

// Vertical writing for the address sides of postcards and envelopes: text as a column of cells,
// each one em high unless it holds a sideways run.
namespace Vertical {

// A number of one or two digits in kanji with 十, as people write it (十一丁目, 二十番地); digit by
// digit (一〇二, 一一〇八号室) where it starts with 0 or is longer, as manners guides write room and
// lot numbers (千百八号室 reads as a quantity, and takes more room).
QString tens(const QString& digits);

// Digits become kanji numerals, Latin letters and signs full-width, half-width katakana
// full-width, blanks ideographic spaces.
QString convert(const QString& text);

// Glyphs that are turned a quarter right in a vertical line: long-vowel marks, dashes, waves,
// brackets.
bool isRotated(QChar c);
// The small kana (ァ ッ ャ… and their hiragana and half-width forms), which in a vertical line
// sit at the upper right of their cell.
bool isSmallKana(QChar c);

struct Style {
    bool arabicNumbers = false; // upright digits, two-digit numbers side by side (縦中横)
    bool tensNumbers = false; // short kanji numbers with 十 (十一, 二十) rather than digit by digit (一一, 二〇)
    bool latinSideways = true; // words of Latin letters turned a quarter right, as a line of their own
    bool latinAcross = false;  // an address in Latin letters alone written across the card instead
};

struct Cell {
    enum Kind {
        Upright,  // one glyph, as it stands
        Rotated,  // a long-vowel mark, dash or bracket, turned a quarter right
        Small,    // a small kana, at the upper right
        Corner,   // 、。, at the upper right
        Pair,     // two digits side by side in one cell
        Sideways, // a Latin word turned a quarter right; `ems` long
        Space,
    };
    QString text;
    Kind kind = Upright;
    qreal ems = 1;
    bool operator==(const Cell&) const = default;
};

// The text as cells: numbers, Latin letters and kana in the forms the style asks for. `font`
// measures sideways runs.
QList<Cell> cells(const QString& text, const Style& style, const QFont& font);
qreal length(const QList<Cell>& cells); // in ems
QString text(const QList<Cell>& cells);

// Draws the cells top to bottom, centred on topCentre's x, starting at its y, one em each (a
// sideways run its own length). `em` is in device units. `flat` below 1 sets the type 平体, each
// cell that much lower than it is wide, as a long name is set to keep its size; nothing is ever
// squeezed otherwise.
void draw(QPainter& p, const QList<Cell>& cells, QPointF topCentre, qreal em, const QFont& font, qreal flat = 1);

// Draws the text top to bottom, centred on topCentre's x, starting at its y, in at most `length`
// (device units): the type is made smaller, in both directions, when the text is long.
void drawColumn(QPainter& p, const QString& text, QPointF topCentre, qreal length, const QFont& font);

} // namespace Vertical
