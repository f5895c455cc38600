#pragma once

#include <QString>

// How a reading is written out: as stored, or in full-width katakana or hiragana, which some
// phones sort by. Half-width katakana is widened by Unicode's compatibility mapping, run by run,
// so nothing else in the text changes.
namespace Kana {

enum Form { AsStored, Katakana, Hiragana };

QString convert(const QString& reading, Form form);

} // namespace Kana
