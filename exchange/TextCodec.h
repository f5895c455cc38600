#pragma once

#include <QByteArray>
#include <QString>

// The encodings address files come in: a byte order mark, else valid UTF-8, else CP932 (what
// "Shift_JIS" files from Japanese Windows really are). Through Qt's ICU codecs.
namespace TextCodec {

QString decode(const QByteArray& bytes, QString* encoding);
bool isValidUtf8(const QByteArray& bytes);

// CP932 for spreadsheet programs on Japanese Windows. The JIS-style characters that look the same
// (〜 − ‖ ¢ £ ¬ —) are written as CP932's own; false, with the first character that still has no
// CP932 form in *unencodable, when the text cannot be written.
bool toCp932(const QString& text, QByteArray* out, QString* unencodable = nullptr);

} // namespace TextCodec
