#pragma once

#include <QElapsedTimer>
#include <algorithm>

// The best of a few runs, in milliseconds: the machine is shared, the minimum is the signal.
template <class F> double best(F&& f, int runs = 3)
{
    double m = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        m = std::min(m, t.nsecsElapsed() / 1e6);
    }
    return m;
}
