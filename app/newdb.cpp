// Makes the empty address book for a new installation. Never touches an existing file.
#include "store/Table.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: nurabe-newdb PATH/NDATA.mdb\n");
        return 2;
    }
    QString error;
    if (!Table::createEmpty(args[1], &error)) {
        std::fprintf(stderr, "nurabe-newdb: %s: %s\n", qPrintable(args[1]), qPrintable(error));
        return 1;
    }
    return 0;
}
