#include "windows/J_PRN.h"

#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/Forms.h"
#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "store/Connect.h"
#include "store/Statements.h"
#include "windows/J_TOURO.h"

#include <QHeaderView>

J_PRN::J_PRN(Context& ctx)
    : Form(QStringLiteral("J_PRN"), MinClose), m_ctx(ctx), Data1(this), Data2(this), Data3(this), Data4(this)
{
    setWindowTitle(QStringLiteral("住所表示／住所変更"));
    setHelpTopic(17);
    setInnerSizeTw(9132, 5172);
    QWidget* in = inner();

    Controls::label(in, QStringLiteral("Label1"), QStringLiteral("ｼﾒｲ"), 120, 120, 972, 252);
    Controls::label(in, QStringLiteral("Label4"), QStringLiteral("検索キー１"), 120, 480, 1212, 252);
    Controls::label(in, QStringLiteral("Label5"), QStringLiteral("検索キー２"), 120, 840, 1212, 252);
    DBCombo1 = new BoundCombo(in);
    Controls::place(DBCombo1, QStringLiteral("DBCombo1"), 1200, 120, 3852, 276);
    DBCombo1->setRowSource(&Data1, QStringLiteral("シメイ"));
    DBCombo4 = new BoundCombo(in);
    Controls::place(DBCombo4, QStringLiteral("DBCombo4"), 1200, 480, 3852, 276);
    DBCombo4->bindTo(&Data3, QStringLiteral("検索キー１"));
    DBCombo4->setRowSource(&Data3, QStringLiteral("検索キー１"));
    DBCombo2 = new BoundCombo(in);
    Controls::place(DBCombo2, QStringLiteral("DBCombo2"), 1200, 840, 3852, 276);
    DBCombo2->bindTo(&Data4, QStringLiteral("検索キー２"));
    DBCombo2->setRowSource(&Data4, QStringLiteral("検索キー２"));
    for (BoundCombo* c : {DBCombo1, DBCombo4, DBCombo2})
        c->setCompletesFromList(true);

    DBGrid1 = new BoundGrid(in);
    Controls::place(DBGrid1, QStringLiteral("DBGrid1"), 120, 1200, 8892, 3372);
    const QFont gridFont = Fonts::design(QStringLiteral("ＭＳ Ｐゴシック"), 9);
    DBGrid1->setFont(gridFont);
    DBGrid1->horizontalHeader()->setFont(gridFont);
    DBGrid1->setSource(&Data2);
    QList<int> widths;
    for (int tw : {588, 1776, 1956, 756, 3528, 2196})
        widths << Twips::toPx(tw);
    while (widths.size() < 16)
        widths << Twips::toPx(1236);
    DBGrid1->setColumnWidths(widths);
    connect(DBGrid1, &BoundGrid::headClick, this, &J_PRN::DBGrid1_HeadClick);

    struct Button {
        const char* name;
        const char* caption;
        int left, width;
        void (J_PRN::*click)();
    };
    const Button buttons[] = {{"Command5", "全データ表示", 3360, 1332, &J_PRN::Command5_Click},
                              {"Command1", "検索開始", 4800, 972, &J_PRN::Command1_Click},
                              {"Command3", "住所変更", 5880, 972, &J_PRN::Command3_Click},
                              {"Command4", "ヘルプ", 6960, 972, &J_PRN::Command4_Click},
                              {"Command2", "終了", 8040, 972, &J_PRN::Command2_Click}};
    QList<QWidget*> order{DBCombo1, DBCombo4, DBCombo2, DBGrid1};
    for (const Button& b : buttons) {
        QPushButton* p =
            Controls::button(in, QString::fromLatin1(b.name), QString::fromUtf8(b.caption), b.left, 4680, b.width, 372);
        connect(p, &QPushButton::clicked, this, b.click);
        order << p;
    }
    Controls::setTabOrder(order);
    DBCombo1->setFocus();
}

void J_PRN::Form_Load()
{
    FIRST_ACT = 1;
    for (RecordSource* d : {&Data1, &Data2, &Data3, &Data4})
        d->setConnect(Connect::source(m_ctx.app.DB_PAS));
    moveOuterTw(100, 100);
    for (RecordSource* d : {&Data4, &Data3, &Data2, &Data1})
        d->setDatabaseName(m_ctx.app.DB_NAME);
    Data2.setReadOnly(true);
    SQL_WHERE = {};
    Data1.setRecordSource(Statements::readingList());
    Data3.setRecordSource(Statements::key1List());
    Data4.setRecordSource(Statements::key2List());
    Data2.setRecordSource(Statements::wholeTable());
    if (Data1.refresh() && Data3.refresh() && Data4.refresh() && Data2.open())
        return;
    MsgBox::show(J_TOURO::openFailed(), this);
    close();
}

void J_PRN::Form_Activate()
{
    Data2.refresh();
    Data1.setRecordSource(Statements::readingList());
    Data1.refresh();
    Data3.setRecordSource(Statements::key1List());
    Data3.refresh();
    Data4.setRecordSource(Statements::key2List());
    Data4.refresh();
    if (FIRST_ACT == 1) {
        FIRST_ACT = 0;
        for (BoundCombo* c : {DBCombo1, DBCombo4, DBCombo2})
            c->showValue(QString());
    }
}

bool J_PRN::Form_QueryUnload()
{
    // The entry window goes first; if it stays to keep typing it could not store, so does this one.
    return Forms::close(QStringLiteral("J_TOURO"));
}

void J_PRN::Form_Unload()
{
    m_ctx.app.SEL_ID = 0;
}

void J_PRN::Command1_Click()
{
    const Statement where =
        Statements::search(DBCombo1->currentText(), DBCombo4->currentText(), DBCombo2->currentText());
    if (where.isEmpty())
        return;
    SQL_WHERE = where;
    Data2.setRecordSource(Statements::searchShown(SQL_WHERE));
    Data2.refresh();
}

void J_PRN::Command5_Click()
{
    SQL_WHERE = {};
    Data2.setRecordSource(Statements::showAll());
    Data2.refresh();
}

void J_PRN::DBGrid1_HeadClick(int column)
{
    const Statement s = Statements::sort(SQL_WHERE, DBGrid1->columnDataField(column));
    if (s.isEmpty())
        return;
    Data2.setRecordSource(s);
    Data2.refresh();
}

void J_PRN::Command3_Click()
{
    qint64 id = 0;
    if (!Data2.field0(&id))
        return;
    m_ctx.app.SEL_ID = id;
    Forms::open(QStringLiteral("J_TOURO"));
}

void J_PRN::Command4_Click()
{
    Help::sendF1(this);
}

void J_PRN::Command2_Click()
{
    close();
}
