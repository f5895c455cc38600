#pragma once

#include "platform/Form.h"
#include "windows/Context.h"

class QPushButton;

// The main menu: the program's home window. Closing it closes every other window.
class JYUUSYO : public Form {
    Q_OBJECT
public:
    explicit JYUUSYO(Context& ctx);

private:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void HELP_PRN_Click();
    void JYUUSYO_VER_Click();
    bool Form_QueryUnload() override;
    void Form_Unload() override;

    Context& m_ctx;
};
