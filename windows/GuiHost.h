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
    void showMainMenu() override;

private:
    Context& m_ctx;
};
