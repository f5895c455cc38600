// nurabe: the address book's command-line tool. A thin main; the subcommands are a library.
#include "cli/Command.h"

#include "base/NoCoreDumps.h"
#include "base/RuntimeDir.h"
#include "base/Version.h"
#include "platform/Fonts.h"

#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    keepMemoryPrivate();
    if (printedVersion(argc, argv, "nurabe"))
        return 0;
    ensureRuntimeDir();
    // Printing draws with fonts, which takes a GUI application; it never needs a display.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && std::strcmp(argv[1], "print") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
        Fonts::substitute();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Qt's own words (the parser's "Unknown option") in Japanese, as the tool's are.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    QFile in, out, err;
    in.open(stdin, QIODevice::ReadOnly);
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    Io io{in, out, err};
    return Command::main(QCoreApplication::arguments().mid(1), io);
}
