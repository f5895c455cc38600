#include "windows/GuiHost.h"

#include "platform/Form.h"
#include "platform/Forms.h"
#include "platform/Help.h"
#include "platform/MsgBox.h"

#include "windows/DB_PASWARD.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

Message::Answer GuiHost::message(const Message& m)
{
    return MsgBox::show(m);
}

bool GuiHost::releaseBook()
{
    // The entry window may keep its typing rather than close; then nothing is replaced.
    for (const char* name : {"J_TOURO", "J_PRN", "DB_PASWARD_SET"})
        if (!Forms::close(QString::fromLatin1(name)))
            return false;
    return true;
}

void GuiHost::passwordPrompt(AppState& app)
{
    runPrompt(app, {}, nullptr);
}

bool GuiHost::askPassword(const std::function<bool(const QString&)>& accepts, QString* typed)
{
    runPrompt(m_ctx.app, accepts, typed, OldBook);
    return m_ctx.app.PAS_RESULT == AppState::PasAccepted;
}

bool GuiHost::askBookPassword(const std::function<bool(const QString&)>& accepts, QString* typed)
{
    runPrompt(m_ctx.app, accepts, typed, Book);
    return m_ctx.app.PAS_RESULT == AppState::PasAccepted;
}

void GuiHost::runPrompt(AppState& app, const std::function<bool(const QString&)>& accepts, QString* typed, Asked asked)
{
    app.PAS_RESULT = 0;
    QPointer<DB_PASWARD> prompt = new DB_PASWARD(m_ctx);
    if (asked == OldBook)
        prompt->forOldBook(accepts);
    else if (accepts)
        prompt->acceptWith(accepts);
    prompt->load();
    QEventLoop wait;
    auto decided = [&app] {
        return app.PAS_RESULT == AppState::PasAccepted || app.PAS_RESULT == AppState::PasCancelled;
    };
    QObject::connect(prompt, &DB_PASWARD::resultChanged, &wait, [&] {
        if (decided())
            wait.quit();
    });
    // What was typed is taken before ＯＫ closes the prompt and wipes its box.
    if (typed)
        QObject::connect(prompt, &DB_PASWARD::resultChanged, &wait, [&] {
            if (prompt && app.PAS_RESULT == AppState::PasAccepted)
                *typed = prompt->typed();
        });
    prompt->show();
    prompt->activateWindow();
    // The windows stay responsive while the prompt waits for its answer.
    if (!decided())
        wait.exec();
    if (prompt)
        prompt->close();
}

void GuiHost::showMainMenu()
{
    Help::setFile(m_ctx.app.HELP_FILE);
    QWidget* w = Forms::open(QStringLiteral("JYUUSYO"));
    if (w)
        w->setWindowState(Qt::WindowNoState);
}
