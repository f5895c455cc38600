#pragma once

#include <QFont>
#include <QProcessEnvironment>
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

// GNOME's interface font in points, grown by its text scaling factor (the 大きな文字 switch), as
// the `gsettings` of `env` reads them; 0 where they cannot be read. Qt's own GNOME theme gives
// neither, and GTK's theme only the font.
qreal gnomePoints(const QProcessEnvironment& env);
// Whether the desktop is GNOME's and Qt's theme for it does not give GNOME's font (Qt's own
// theme is the one used where QT_QPA_PLATFORMTHEME names none and GTK's plugin is missing).
bool gnomeFontUnread(const QProcessEnvironment& env, bool gtkThemeInstalled);

// A window's font as its design names it, grown with the desktop's font.
QFont design(const QString& family, qreal points);

} // namespace Fonts
