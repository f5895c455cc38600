#pragma once

class QApplication;
struct Context;

// The desktop program: application-wide set-up, the windows by name, and the start-up run.
namespace Program {

// Fonts, the Japanese translation of Qt's standard buttons, the icon and the F1 key.
void setUpApplication(QApplication& a);
void registerWindows(Context& ctx);
int run(int argc, char** argv);

} // namespace Program
