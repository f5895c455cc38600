#pragma once

#include "base/Message.h"
#include "startup/AppState.h"

class QWidget;

// Starts the report program from the application folder and hands it the password in force
// as its one argument.
void REPORT_RUN(const AppState& app, QWidget* parent);

Message reportMissing(const QString& appPath);
Message reportStartFailed();
