#pragma once

#include "base/Message.h"

#include <QString>
#include <optional>

class QApplication;

// The report program: opens the address book beside its executable with the password it was
// handed, read-only and holding it shared, and shows its window.
namespace ReportProgram {

enum Exit { Done = 0, NotFound = 2, Locked = 3, Refused = 4 };

Message messageFor(Exit e, const QString& path);
// The password written into a pipe on `fd` by the program that started this one; none when
// `fd` is no pipe (a terminal, a file). The pipe is read to its end and closed.
std::optional<QString> passwordFromPipe(int fd);
// Shows the window and runs until it closes, or reports why the address book did not open.
// Started on its own (no password handed over), it asks for the password of a book that has one.
int run(QApplication& app, const QString& appDir, std::optional<QString> password);

} // namespace ReportProgram
