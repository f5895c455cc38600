#include "windows/N_VER.h"

#include "platform/AppIcon.h"
#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"

#include <QLayout>

N_VER::N_VER() : Form(QStringLiteral("N_VER"), NoControlBox)
{
    setWindowTitle(QStringLiteral("ぬ：住所録のﾊﾞｰｼﾞｮﾝ情報"));
    setInnerSizeTw(3684, 912);
    QLabel* image = Controls::label(inner(), QStringLiteral("Image1"), QString(), 120, 120, 384, 384);
    image->setPixmap(AppIcon::pixmap(Twips::grown(32)));
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // An image control that does not stretch grows to its picture; the icon shows whole.
    image->resize(image->size().expandedTo(image->pixmap().size()));
    QLabel* title = Controls::label(inner(), QStringLiteral("Label1"),
                                    QStringLiteral("ぬ：住所録　Ｖｅｒｓｉｏｎ　２．０１"), 600, 240, 2772, 252);
    title->setFont(Fonts::design(QStringLiteral("ＭＳ Ｐ明朝"), 10.2));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    title->setPalette(pal);
    Controls::label(inner(), QStringLiteral("Label2"), QStringLiteral("Copyright © 2026"), 600, 600, 2292, 252);
    QPushButton* ok = Controls::button(inner(), QStringLiteral("Command1"), QStringLiteral("OK"), 2880, 600, 732, 252);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    ok->setFocus();
}

void N_VER::Form_Load()
{
    // Directly above the main window, even if that puts it partly off the screen.
    if (Form* main = Form::find(QStringLiteral("JYUUSYO")))
        placeAbove(main);
}
