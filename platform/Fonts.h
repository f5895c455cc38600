#pragma once

// The windows and the printed pages name the fonts of their design; the free faces that stand
// in for them, set once per process before anything is drawn.
namespace Fonts {
void substitute();
}
