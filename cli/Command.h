#pragma once

#include "cli/Io.h"

#include <QCommandLineParser>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <vector>

// One subcommand of the command-line tool: its name, what it does, its own options.
class Command {
public:
    virtual ~Command() = default;
    virtual QString name() const = 0;
    virtual QString description() const = 0;
    // `args` starts with the subcommand's name; returns an ExitCode.
    virtual int run(const QStringList& args, Io& io) = 0;

    static std::vector<std::unique_ptr<Command>> all();
    // The whole tool: picks the subcommand from `args` (argv without the program) and runs it.
    static int main(const QStringList& args, Io& io);

protected:
    // Parses `args` with the options given, answering --help; false (with *exit set) when the
    // command is to stop here.
    bool parse(QCommandLineParser& parser, const QStringList& args, Io& io, int* exit, const QString& positional);

    struct Choice {
        QString option;
        QStringList accepted;
    };
    // Each option given a value outside its own list is named with the value and the list; false
    // (with *exit set) at the first such.
    bool chosen(const QCommandLineParser& parser, std::initializer_list<Choice> choices, Io& io, int* exit) const;
    // A usage mistake in words of its own: said after the command's name, *exit set; always false.
    bool refuse(const QString& why, Io& io, int* exit) const;
    // A file named to be read: there, and a regular file (a FIFO would make the read wait for
    // ever); otherwise said, with *exit set to Failed.
    bool readable(const QString& file, Io& io, int* exit) const;
    // Arguments beyond the options where the command takes none.
    bool noneLeft(const QCommandLineParser& parser, Io& io, int* exit) const;
};
