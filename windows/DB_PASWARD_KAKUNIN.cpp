#include "windows/DB_PASWARD_KAKUNIN.h"

#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"

DB_PASWARD_KAKUNIN::DB_PASWARD_KAKUNIN(int limit, const QString& tooLong, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DB_PASWARD_KAKUNIN"));
    setWindowTitle(QStringLiteral("パスワードの確認"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(Twips::size(5400, 1320));
    QLabel* say = Controls::label(this, QStringLiteral("Label1"),
                                  QStringLiteral("確認のため、新しいパスワードをもう一度入力してください。"), 120, 120,
                                  5160, 252);
    say->setWordWrap(false);
    Text1 = new PasswordBox(this);
    Controls::place(Text1, QStringLiteral("Text1"), 120, 480, 5160, 264);
    Text1->setFont(Fonts::design(QStringLiteral("ＭＳ ゴシック"), 12));
    Text1->setLimit(limit, tooLong);
    QPushButton* ok = Controls::button(this, QStringLiteral("Command1"), QStringLiteral("ＯＫ"), 3000, 900, 1092, 300);
    QPushButton* cancel =
        Controls::button(this, QStringLiteral("Command2"), QStringLiteral("キャンセル"), 4188, 900, 1092, 300);
    // Enter in the box is ＯＫ, Esc is キャンセル, as in any dialog of this kind.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Controls::setTabOrder({Text1, ok, cancel});
    Text1->setFocus();
}

DB_PASWARD_KAKUNIN::~DB_PASWARD_KAKUNIN()
{
    Text1->wipe();
}

Message DB_PASWARD_KAKUNIN::mismatch()
{
    return {Message::lines({QStringLiteral("確認のために入力されたパスワードが、新しいパスワードと違います。"),
                            QStringLiteral("パスワードは変更していません。")}),
            Message::Warning, Message::Ok, QStringLiteral("エラー")};
}

bool DB_PASWARD_KAKUNIN::confirms(const QString& expected, int limit, const QString& tooLong, QWidget* parent)
{
    DB_PASWARD_KAKUNIN ask(limit, tooLong, parent);
    if (ask.exec() != QDialog::Accepted)
        return false;
    if (ask.Text1->text() == expected)
        return true;
    MsgBox::show(mismatch(), parent);
    return false;
}
