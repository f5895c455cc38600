#pragma once

#include "platform/Form.h"
#include "platform/PasswordBox.h"
#include "startup/Message.h"
#include "windows/Context.h"

// The password prompt at start-up. It reports through PAS_RESULT: 55 accepted, 13 cancelled,
// 0 rejected.
class DB_PASWARD : public Form {
    Q_OBJECT
public:
    explicit DB_PASWARD(Context& ctx);
    static Message wrongPassword();

signals:
    void resultChanged();

protected:
    void Form_Unload() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Command1_Click();
    void Command2_Click();

    Context& m_ctx;
    PasswordBox* Text1;
};
