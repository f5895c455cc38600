#pragma once

#include <QFont>
#include <QString>

// The windows and the printed pages name the fonts of their design; the free faces that stand
// in for them, set once per process before anything is drawn.
namespace Fonts {

void substitute();

// The design's point size of the windows' own font.
constexpr qreal kDesignPoints = 9.0;

// How much larger than the design's font the desktop's is (its ratio, never below 1), read from
// the application's font before the program sets its own. The offscreen and minimal platforms
// have no desktop: their font is no one's choice.
qreal desktopScale();

// A window's font as its design names it, grown with the desktop's font.
QFont design(const QString& family, qreal points);

} // namespace Fonts
