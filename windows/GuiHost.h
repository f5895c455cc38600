#pragma once

#include "startup/NURABEMA.h"
#include "windows/Context.h"

// The windows' side of the start-up sequence.
class GuiHost : public StartupHost {
public:
    explicit GuiHost(Context& ctx) : m_ctx(ctx) {}
    Message::Answer message(const Message& m) override;
    bool releaseBook() override;
    void passwordPrompt(AppState& app) override;
    bool askPassword(const std::function<bool(const QString&)>& accepts, QString* typed) override;
    // The book's password, for a program that holds no AppState of the start: `accepts` proves it.
    bool askBookPassword(const std::function<bool(const QString&)>& accepts, QString* typed);
    void showMainMenu() override;

private:
    // Shows the prompt and waits for ＯＫ with a password it takes, or キャンセル.
    enum Asked { Book, OldBook };
    void runPrompt(AppState& app, const std::function<bool(const QString&)>& accepts, QString* typed,
                   Asked asked = Book);
    Context& m_ctx;
};
