#pragma once

#include <QByteArray>

class QFile;

// Qt's PDF writer names a glyph for text search and copying only by characters of Unicode's first
// plane: 𠮷 (U+20BB7), drawn right from IPAmj明朝, was missing from the text, and 𠮷田 was not
// found. Each glyph it left unnamed is told by its outline against the face it came from (the
// characters beyond the first plane and the variants of the face's ideographic variation
// sequences), and the fonts' character maps are written again in an update appended to the file.
namespace PdfText {

// Names what it can of the glyphs of a PDF that Qt wrote, appending the update to `pdf`; false
// when nothing needed it or could be named (the bytes as they were).
bool nameGlyphs(QByteArray& pdf);
// The same for a file, the update written at its end.
bool nameGlyphs(QFile& pdf);

} // namespace PdfText
