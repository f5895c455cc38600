#pragma once

#include "platform/Bound.h"
#include "platform/BoundGrid.h"
#include "platform/Form.h"
#include "store/RecordSource.h"
#include "windows/Context.h"

// The list window: the address table as a read-only grid, narrowed by reading and keys,
// sorted by any column, and the way to hand one record to the entry window.
class J_PRN : public Form {
    Q_OBJECT
public:
    explicit J_PRN(Context& ctx);

    Statement sqlWhere() const { return SQL_WHERE; }

protected:
    void Form_Load() override;
    void Form_Activate() override;
    bool Form_QueryUnload() override;
    void Form_Unload() override;

private:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void DBGrid1_HeadClick(int column);

    Context& m_ctx;
    RecordSource Data1, Data2, Data3, Data4;
    BoundCombo* DBCombo1;
    BoundCombo* DBCombo4;
    BoundCombo* DBCombo2;
    BoundGrid* DBGrid1;
    Statement SQL_WHERE; // the last search, its values travelling with it
    int FIRST_ACT = 0;
};
