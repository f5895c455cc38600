#pragma once

#include "base/Settings.h"
#include "startup/AppState.h"

// What every window reaches: the application state of the start-up module and the settings.
struct Context {
    AppState& app;
    Settings& settings;
};
