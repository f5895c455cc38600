// NURABERP.exe: the report program. The program hands it the database password on its standard
// input (a pipe); other callers may still give it as the one argument.
#include "base/NoCoreDumps.h"
#include "base/RuntimeDir.h"
#include "base/Version.h"
#include "platform/GuiProgram.h"
#include "report/ReportProgram.h"

#include <QApplication>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    keepMemoryPrivate();
    ensureRuntimeDir();
    if (printedVersion(argc, argv, "NURABERP"))
        return 0;
    // The password arrives on the command line, which other users can list; take it and blank
    // it out before anything else, Qt's own argument parsing included, can see it.
    std::optional<QString> password;
    if (argc > 1) {
        password = QString::fromLocal8Bit(argv[1]);
        std::memset(argv[1], 0, std::strlen(argv[1]));
    } else {
        password = ReportProgram::passwordFromPipe(STDIN_FILENO);
    }
    QApplication app(argc, argv);
    GuiProgram::setUpApplication(app);
    QApplication::setApplicationName(QStringLiteral("NURABERP"));
    return ReportProgram::run(app, QCoreApplication::applicationDirPath(), password);
}
