/*
 * Prepares the Qt application, registers a factory for each window under its name, and runs the
 * start-up followed by the event loop. Windows are created only when a factory is called, and most
 * of them share one Context that run keeps on its stack.
 */
#include "windows/Program.h"

#include "platform/AppIcon.h"
#include "platform/Fonts.h"
#include "platform/Forms.h"
#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "startup/NURABEMA.h"
#include "windows/Context.h"
#include "windows/DB_PASWARD_SET.h"
#include "windows/GuiHost.h"
#include "windows/JYUUSYO.h"
#include "windows/J_PRN.h"
#include "windows/J_TOURO.h"
#include "windows/N_VER.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTranslator>

namespace Program {

namespace {

// F1 anywhere goes to the active window's help topic, as one key for the whole program.
class F1Filter : public QObject {
public:
    using QObject::QObject;
    // Installed on the application, so it sees key presses before their receivers do. Returning
    // true ends the event there, and the focused control never gets F1.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1) {
            Help::sendF1(qobject_cast<QWidget*>(o));
            return true;
        }
        return QObject::eventFilter(o, e);
    }
};

} // namespace

void setUpApplication(QApplication& a)
{
    Fonts::substitute();
    // The desktop's font is the application's until the program sets its own.
    useFontScale(Fonts::desktopScale());
    // The application owns the translator, installed or not. If the file cannot be loaded, Qt's
    // own texts stay untranslated.
    auto* tr = new QTranslator(&a);
    if (tr->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(tr);
    QApplication::setWindowIcon(AppIcon::icon());
    QApplication::setApplicationName(QStringLiteral("NURABEDB"));
    a.installEventFilter(new F1Filter(&a));
}

// J_TOURO reads the scale while it is being built, so set it before opening windows.
void useFontScale(qreal scale)
{
    Twips::setFontScale(scale);
    QApplication::setFont(Fonts::design(QStringLiteral("ＭＳ Ｐゴシック"), Fonts::kDesignPoints));
}

// The lambdas hold a reference to ctx, which must outlive every call to a factory.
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
    setUpApplication(a);
    AppState app;
    Settings settings;
    Context ctx{app, settings};
    registerWindows(ctx);
    GuiHost host(ctx);
    // When start-up returns false, the program ends with code 0 without entering the event loop.
    if (!NURABEMA::Main(app, settings, host, QCoreApplication::applicationFilePath()))
        return 0;
    return a.exec();
}

} // namespace Program
