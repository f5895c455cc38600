#pragma once

#include <QFont>
#include <QString>

namespace Glyphs {

// The characters of `text` that `font`, with every face Qt would fall back to, cannot draw: they
// would print as empty boxes. Each listed once, in the order met.
QString missing(const QString& text, const QFont& font);

} // namespace Glyphs
