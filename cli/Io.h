#pragma once

#include <QIODevice>
#include <QString>

// Where a subcommand reads its data and writes its output (data on out; prompts, progress and
// messages on err), so that tests run it on buffers.
struct Io {
    QIODevice& in;
    QIODevice& out;
    QIODevice& err;
    // A file descriptor the password may be read from instead of the terminal (tests, scripts).
    int passwordFd = -1;

    void print(const QString& text) { out.write((text + QLatin1Char('\n')).toUtf8()); }
    void say(const QString& text) { err.write((text + QLatin1Char('\n')).toUtf8()); }
};
