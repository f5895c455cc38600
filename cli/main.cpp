// nurabe: the address book's command-line tool. A thin main; the subcommands are a library.
#include "cli/Command.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QFile in, out, err;
    in.open(stdin, QIODevice::ReadOnly);
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    Io io{in, out, err};
    return Command::main(app.arguments().mid(1), io);
}
