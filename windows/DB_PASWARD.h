#pragma once

#include "base/Message.h"
#include "platform/Form.h"
#include "platform/PasswordBox.h"
#include "store/Database.h"
#include "windows/Context.h"

#include <functional>

// The password prompt at start-up. It reports through PAS_RESULT: 55 accepted, 13 cancelled,
// 0 rejected.
class DB_PASWARD : public Form {
    Q_OBJECT
public:
    explicit DB_PASWARD(Context& ctx);
    static Message wrongPassword();
    // The book's password, proved by `accepts` rather than by opening DB_NAME (the report
    // program started on its own).
    void acceptWith(std::function<bool(const QString&)> accepts) { m_accepts = std::move(accepts); }
    // The same prompt for an old address book's password, told apart by its caption: ＯＫ takes
    // what `accepts` takes, and the address book itself is not tried.
    void forOldBook(std::function<bool(const QString&)> accepts);
    // The password that was accepted (for the book, perhaps the first 14 characters of what was
    // typed).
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
    // What the book (or the old book) makes of a password.
    Database::Failure tryOne(const QString& password) const;

    std::function<bool(const QString&)> m_accepts;
    bool m_oldBook = false;
    QString m_accepted;
    PasswordBox* Text1;
    QLabel* Label1;
};
