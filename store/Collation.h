#pragma once

#include <QString>

struct sqlite3;

// Readings in the order of a Japanese dictionary (gojūon): hiragana, katakana and half-width
// kana of the same sound equal, a voiced kana after its unvoiced one. Installed on every
// connection as a function giving each value's sort key, used only in ORDER BY, never in the
// schema, so other tools can still read the file.
namespace Collation {

// "gojuon_key": ORDER BY gojuon_key(x) sorts x in that order, NULL first. A sort key is worked
// out once for each row, and rows are then compared byte by byte, which sorts many times
// faster than comparing the text itself at each step.
inline const QString KeyFunction = QStringLiteral("gojuon_key");
// "postal_key": a postal code's digits however it was typed (100-0001, 〒1000001, １００－０００１),
// so that ORDER BY postal_key(x) puts codes in their order; text without digits sorts first.
inline const QString PostalKeyFunction = QStringLiteral("postal_key");

void install(sqlite3* db);

} // namespace Collation
