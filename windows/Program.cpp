/*
 * Ties window names to factories that build each window on request, then runs start-up and, if
 * that succeeds, the event loop.
 */
#include "windows/Program.h"

#include "platform/Forms.h"
#include "platform/GuiProgram.h"
#include "platform/MsgBox.h"
#include "startup/NURABEMA.h"
#include "windows/Context.h"
#include "windows/DB_PASWARD_SET.h"
#include "windows/GuiHost.h"
#include "windows/JYUUSYO.h"
#include "windows/J_PRN.h"
#include "windows/J_TOURO.h"
#include "windows/N_VER.h"

#include <QApplication>

namespace Program {

// The factories keep a reference to `ctx`, not a copy, so it must outlive every window creation;
// in `run` it lives until the event loop ends.
void registerWindows(Context& ctx)
{
    Forms::registerFactory(QStringLiteral("JYUUSYO"), [&ctx] { return new JYUUSYO(ctx); });
    Forms::registerFactory(QStringLiteral("J_TOURO"), [&ctx] { return new J_TOURO(ctx); });
    Forms::registerFactory(QStringLiteral("J_PRN"), [&ctx] { return new J_PRN(ctx); });
    Forms::registerFactory(QStringLiteral("DB_PASWARD_SET"), [&ctx] { return new DB_PASWARD_SET(ctx); });
    Forms::registerFactory(QStringLiteral("N_VER"), [] { return new N_VER; });
}

int run(int argc, char** argv)
{
    QApplication a(argc, argv);
    GuiProgram::setUpApplication(a);
    AppState app;
    Settings settings;
    Context ctx{app, settings};
    registerWindows(ctx);
    GuiHost host(ctx);
    // False from start-up ends the program with exit code 0, without entering the event loop.
    if (!NURABEMA::Main(app, settings, host, QCoreApplication::applicationFilePath()))
        return 0;
    return a.exec();
}

} // namespace Program
