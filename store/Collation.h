#pragma once

#include <QString>

struct sqlite3;

// Readings in the order of a Japanese dictionary (gojūon): hiragana, katakana and half-width
// kana of the same sound equal, a voiced kana after its unvoiced one. Installed on every
// connection, used only in ORDER BY, never in the schema, so other tools can still read the file.
namespace Collation {

inline const QString Gojuon = QStringLiteral("GOJUON");

void install(sqlite3* db);
int compare(QStringView a, QStringView b);

} // namespace Collation
