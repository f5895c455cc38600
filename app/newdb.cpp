// Makes the empty address book for a new installation. Never touches an existing file.
#include "base/Version.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    if (printedVersion(argc, argv, "nurabe-newdb"))
        return 0;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // An option is never taken for the name of a book to make.
    if (args.size() == 2 && (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h"))) {
        std::printf(
            "使い方: nurabe-newdb PATH/NDATA.mdb\n空の住所録を作ります（すでにあるファイルには触れません）。\n");
        return 0;
    }
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "使い方: nurabe-newdb PATH/NDATA.mdb\n");
        return 2;
    }
    QString error;
    if (!Table::createEmpty(args[1], &error)) {
        std::fprintf(stderr, "nurabe-newdb: %s: %s\n", qPrintable(args[1]), qPrintable(error));
        return 1;
    }
    return 0;
}
