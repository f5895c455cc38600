#pragma once

#include "platform/Form.h"
#include "platform/PasswordBox.h"
#include "startup/Message.h"
#include "windows/Context.h"

#include <functional>

// The password prompt at start-up. It reports through PAS_RESULT: 55 accepted, 13 cancelled,
// 0 rejected.
class DB_PASWARD : public Form {
    Q_OBJECT
public:
    explicit DB_PASWARD(Context& ctx);
    static Message wrongPassword();
    // The same prompt for another password (an old address book's): ＯＫ takes what `accepts`
    // takes, and the address book itself is not tried.
    void acceptWith(std::function<bool(const QString&)> accepts) { m_accepts = std::move(accepts); }
    QString typed() const;

signals:
    void resultChanged();

protected:
    void Form_Unload() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Command1_Click();
    void Command2_Click();

    Context& m_ctx;
    std::function<bool(const QString&)> m_accepts;
    PasswordBox* Text1;
};
