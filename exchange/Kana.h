#pragma once

#include <QString>

// How a reading is written out: as stored, or in full-width katakana or hiragana, which some
// phones sort by. Half-width katakana is widened by Unicode's compatibility mapping, run by run,
// so nothing else in the text changes.
namespace Kana {

enum Form { AsStored, Katakana, Hiragana };

QString convert(const QString& reading, Form form);

// A reading as the book holds it (ｼﾒｲ, typed in half-width katakana): hiragana and full-width
// katakana made half-width katakana, voiced sounds with their marks, the ideographic space a
// plain one; Latin and everything else left as it is.
QString toHalfWidth(const QString& reading);

} // namespace Kana
