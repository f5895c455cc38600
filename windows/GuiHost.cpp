#include "windows/GuiHost.h"

#include "platform/Form.h"
#include "platform/Forms.h"
#include "platform/Help.h"
#include "platform/MsgBox.h"

#include <QWidget>

void GuiHost::message(const Message& m) { MsgBox::show(m); }

void GuiHost::passwordPrompt(AppState& app)
{
    // Until the prompt window exists, a database that asks for a password cannot be entered.
    app.PAS_RESULT = AppState::PasCancelled;
}

void GuiHost::showMainMenu()
{
    Help::setFile(m_ctx.app.HELP_FILE);
    QWidget* w = Forms::open(QStringLiteral("JYUUSYO"));
    if (w)
        w->setWindowState(Qt::WindowNoState);
}
