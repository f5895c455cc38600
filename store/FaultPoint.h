#pragma once

#include <functional>

// Named places in the work that must leave the book whole whatever fails, where a test makes
// the step fail as a full disk or a refused rename would. Nothing is hooked in the programs.
namespace FaultPoint {

using Hook = std::function<bool(const char* where)>;
void set(Hook hook);
// True when the step at `where` is to fail.
bool hit(const char* where);

} // namespace FaultPoint
