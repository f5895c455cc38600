#pragma once

// A case skips, with the reason, only where its tools are not installed (a developer's own box
// without root). Under CI=true scripts/test has installed every one of them, so a skip there is a
// failure: no suite passes by skipping.
#include <QtTest>

#define NU_SKIP(reason)                                                                                                \
    do {                                                                                                               \
        const QByteArray nuWhy = QByteArray(reason);                                                                   \
        if (qgetenv("CI") == "true")                                                                                   \
            QFAIL(("not run, and CI=true lets nothing skip: " + nuWhy).constData());                                   \
        QSKIP(nuWhy.constData());                                                                                      \
    } while (false)
