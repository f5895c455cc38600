#pragma once

#include "startup/Message.h"

#include <QString>

class QApplication;

// The report program: opens the address book beside its executable with the password it was
// handed, read-only and holding it shared, and shows its window.
namespace ReportProgram {

enum Exit { Done = 0, NotFound = 2, Locked = 3, Refused = 4 };

Message messageFor(Exit e, const QString& path);
// The password written into a pipe on `fd` by the program that started this one; empty when
// `fd` is no pipe (a terminal, a file). The pipe is read to its end and closed.
QString passwordFromPipe(int fd);
// Shows the window and runs until it closes, or reports why the address book did not open.
int run(QApplication& app, const QString& appDir, const QString& password);

} // namespace ReportProgram
