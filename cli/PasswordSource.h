#pragma once

#include <QString>

// A password from the terminal with echo off, or from a file descriptor a script opened;
// never from the command line, and never from standard input, which may be the data.
namespace PasswordSource {

// Reads one line: from `fd` when it is not -1, else from /dev/tty after `prompt`. False when
// there is neither (no terminal) or the read fails.
bool read(int fd, const QString& prompt, QString* password);

} // namespace PasswordSource
