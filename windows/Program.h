#pragma once

#include <QtGlobal>

class QApplication;
struct Context;

// The desktop program: application-wide set-up, the windows by name, and the start-up run.
namespace Program {

// Fonts, the Japanese translation of Qt's standard buttons, the icon and the F1 key.
void setUpApplication(QApplication& a);
// The windows grown by `scale` with their fonts, as for a desktop font that much larger than the
// design's.
void useFontScale(qreal scale);
void registerWindows(Context& ctx);
int run(int argc, char** argv);

} // namespace Program
