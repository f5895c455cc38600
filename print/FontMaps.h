#pragma once

#include <QHash>
#include <QString>

class QRawFont;

// A TrueType face's own character map, read for what Qt does not give: the characters beyond
// Unicode's first plane (format 12) and the glyphs of ideographic variation sequences (format
// 14, 葛 and U+E0102 drawn as 葛飾's 葛).
namespace FontMaps {

// Each glyph such a character or sequence is drawn with, and what it is drawn for.
QHash<quint32, QString> beyondFirstPlane(const QByteArray& cmap);
// The glyph of a character with its variation selector in `face`; 0 where the face has none.
quint32 variant(const QRawFont& face, const QString& sequence);

} // namespace FontMaps
