/*
 * Keeps one process-wide hook; with none set, hit answers false without calling anything.
 */
#include "store/FaultPoint.h"

namespace FaultPoint {

namespace {
Hook& hook()
{
    static Hook h;
    return h;
}
} // namespace

void set(Hook h)
{
    hook() = std::move(h);
}

bool hit(const char* where)
{
    return hook() && hook()(where);
}

} // namespace FaultPoint
