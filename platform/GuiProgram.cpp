#include "platform/GuiProgram.h"

#include "platform/AppIcon.h"
#include "platform/Fonts.h"
#include "platform/Help.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTranslator>

namespace GuiProgram {

namespace {

// F1 anywhere goes to the active window's help topic, as one key for the whole program.
class F1Filter : public QObject {
public:
    using QObject::QObject;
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
    auto* tr = new QTranslator(&a);
    if (tr->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(tr);
    QApplication::setWindowIcon(AppIcon::icon());
    QApplication::setApplicationName(QStringLiteral("NURABEDB"));
    a.installEventFilter(new F1Filter(&a));
}

void useFontScale(qreal scale)
{
    Twips::setFontScale(scale);
    QApplication::setFont(Fonts::design(QStringLiteral("ＭＳ Ｐゴシック"), Fonts::kDesignPoints));
}

} // namespace GuiProgram
