#pragma once

#include "startup/AppState.h"
#include "startup/Settings.h"

// What every window reaches: the application state of the start-up module and the settings.
struct Context {
    AppState& app;
    Settings& settings;
};
