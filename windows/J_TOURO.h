#pragma once

#include "base/Message.h"
#include "platform/Bound.h"
#include "platform/Form.h"
#include "store/RecordSource.h"
#include "windows/Context.h"

#include <QList>

class QAbstractButton;

// The entry window: one address at a time, paged, typed, stored, added and deleted.
class J_TOURO : public Form {
    Q_OBJECT
public:
    explicit J_TOURO(Context& ctx);

    // Reloads the two key lists.
    void SQL_SET();

    static Message addFailed();
    static Message storeFailed();
    // The store-failed message with the cause of the failure on a line of its own.
    static Message storeFailed(int sqliteCode);
    static Message closeUnstored();
    static Message deleteQuestion();
    static Message openFailed();

protected:
    void Form_Load() override;
    void Form_Activate() override;
    bool Form_QueryUnload() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Text1_GotFocus(int index);
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();
    void Command10_Click();
    void Command11_Click();
    // 宛名の詳細 of the record on display (Ctrl+D, or the 氏名 box's menu).
    void Details_Open();

    Context& m_ctx;
    RecordSource Data1, Data3, Data4;
    QList<BoundText*> Text1;
    BoundLabel* Label2_0;
    BoundCombo* DBCombo4;
    BoundCombo* DBCombo2;
    bool m_shown = false;
    bool m_focusHandled = false;
};
