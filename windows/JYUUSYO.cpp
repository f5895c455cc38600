#include "windows/JYUUSYO.h"

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Help.h"
#include "platform/Twips.h"
#include "windows/REPORT_RUN.h"

#include <QLayout>
#include <QMenuBar>

JYUUSYO::JYUUSYO(Context& ctx) : Form(QStringLiteral("JYUUSYO"), MinClose), m_ctx(ctx)
{
    setWindowTitle(QStringLiteral("ぬ：住所録"));
    setHelpTopic(3);
    QMenuBar* bar = addMenuBar();
    QAction* help = bar->addAction(QStringLiteral("ヘルプ（&H）"));
    help->setObjectName(QStringLiteral("HELP_PRN"));
    QAction* ver = bar->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)"));
    ver->setObjectName(QStringLiteral("JYUUSYO_VER"));
    connect(help, &QAction::triggered, this, &JYUUSYO::HELP_PRN_Click);
    connect(ver, &QAction::triggered, this, &JYUUSYO::JYUUSYO_VER_Click);

    setInnerSizeTw(2652, 1812);
    struct Row {
        const char* name;
        QString caption;
        int top;
        void (JYUUSYO::*click)();
    };
    const Row rows[] = {
        {"Command1", QStringLiteral("住所登録"), 0, &JYUUSYO::Command1_Click},
        {"Command2", QStringLiteral("住所表示／住所変更"), 360, &JYUUSYO::Command2_Click},
        {"Command4", QStringLiteral("印刷"), 720, &JYUUSYO::Command4_Click},
        {"Command5", QStringLiteral("セキュリティ"), 1080, &JYUUSYO::Command5_Click},
        {"Command3", QStringLiteral("終了"), 1440, &JYUUSYO::Command3_Click},
    };
    QList<QWidget*> order;
    for (const Row& r : rows) {
        QPushButton* b = Controls::button(inner(), QString::fromLatin1(r.name), r.caption, 360, r.top, 1932, 252);
        connect(b, &QPushButton::clicked, this, r.click);
        order << b;
    }
    Controls::setTabOrder(order);
    order.first()->setFocus();

    // The design places the inner area, below the menu bar, at 1980, 3168 on the screen.
    layout()->activate();
    setGeometry(QRect(Twips::point(1980, 3168) - QPoint(0, inner()->y()), size()));
}

void JYUUSYO::Command1_Click()
{
    Forms::open(QStringLiteral("J_TOURO"));
}

void JYUUSYO::Command2_Click()
{
    Forms::open(QStringLiteral("J_PRN"));
}

void JYUUSYO::Command4_Click()
{
    REPORT_RUN(m_ctx.app, this);
}

void JYUUSYO::Command5_Click()
{
    Forms::show(QStringLiteral("DB_PASWARD_SET"));
}

void JYUUSYO::Command3_Click()
{
    if (Forms::close(QStringLiteral("J_TOURO")) && Forms::close(QStringLiteral("J_PRN")))
        close();
}

void JYUUSYO::HELP_PRN_Click()
{
    Help::sendF1(this);
}

void JYUUSYO::JYUUSYO_VER_Click()
{
    Forms::open(QStringLiteral("N_VER"));
}

bool JYUUSYO::Form_QueryUnload()
{
    Help::quit();
    // Typing that cannot be stored is asked about before the program ends; staying keeps it all.
    return Forms::close(QStringLiteral("J_TOURO"));
}

void JYUUSYO::Form_Unload()
{
    for (const char* name : {"J_PRN", "N_VER", "DB_PASWARD_SET"})
        Forms::close(QString::fromLatin1(name));
}
