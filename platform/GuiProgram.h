#pragma once

#include <QtGlobal>

class QApplication;

// What every program with windows sets up before its first: the report program's as the book's.
namespace GuiProgram {

// Fonts, the Japanese translation of Qt's standard buttons, the icon and the F1 key.
void setUpApplication(QApplication& a);
// The windows grown by `scale` with their fonts, as for a desktop font that much larger than the
// design's.
void useFontScale(qreal scale);

} // namespace GuiProgram
