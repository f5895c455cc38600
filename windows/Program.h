#pragma once

#include <QtGlobal>

struct Context;

// The desktop program: the windows by name, and the start-up run.
namespace Program {

void registerWindows(Context& ctx);
int run(int argc, char** argv);

} // namespace Program
