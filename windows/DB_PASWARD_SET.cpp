#include "windows/DB_PASWARD_SET.h"

#include "base/Secret.h"
#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "store/Connect.h"
#include "store/PasswordChange.h"
#include "store/PasswordLimit.h"
#include "windows/DB_PASWARD_KAKUNIN.h"

#include <QKeyEvent>
#include <QLayout>

Message DB_PASWARD_SET::changed()
{
    return {QStringLiteral("パスワードが変更されました。"), Message::Information, Message::Ok, Message::appTitle()};
}

Message DB_PASWARD_SET::changeFailed()
{
    return {QStringLiteral("パスワードが変更できませんでした。"), Message::Warning, Message::Ok,
            QStringLiteral("エラー")};
}

Message DB_PASWARD_SET::holdNotHad()
{
    return {Message::lines({QStringLiteral("住所録が他の画面またはプログラムで使用中のため、"),
                            QStringLiteral("パスワードを変更できません。"),
                            QStringLiteral("住所登録・住所表示の画面と印刷のプログラムを閉じてから、"),
                            QStringLiteral("この画面を開き直してください。")}),
            Message::Warning, Message::Ok, Message::appTitle()};
}

QString DB_PASWARD_SET::tooLong()
{
    return QStringLiteral("パスワードは１４文字までです。１５文字目から後に入力した文字は受け付けません。");
}

Message DB_PASWARD_SET::removeQuestion()
{
    Message m{QStringLiteral("パスワードを解除しますか？ 住所録とバックアップは暗号化されなくなります。"),
              Message::Question, Message::YesNo, Message::appTitle()};
    m.defaultNo = true;
    return m;
}

Message DB_PASWARD_SET::removed()
{
    return {QStringLiteral("パスワードを解除しました。"), Message::Information, Message::Ok, Message::appTitle()};
}

namespace {
constexpr int kLimit = PasswordLimit::kCharacters;
} // namespace

DB_PASWARD_SET::DB_PASWARD_SET(Context& ctx) : Form(QStringLiteral("DB_PASWARD_SET"), MinClose), m_ctx(ctx), Data1(this)
{
    setWindowTitle(QStringLiteral("パスワード設定"));
    setHelpTopic(18);
    setInnerSizeTw(3468, 1308);
    QWidget* in = inner();
    Controls::label(in, QStringLiteral("Label1"), QStringLiteral("パスワード入力"), 480, 120, 1332, 252);
    Controls::label(in, QStringLiteral("Label2"), QStringLiteral("旧"), 120, 480, 252, 252);
    Controls::label(in, QStringLiteral("Label3"), QStringLiteral("新"), 120, 840, 252, 252);
    const QFont font = Fonts::design(QStringLiteral("ＭＳ ゴシック"), 12);
    const char* tips[] = {"旧パスワード", "新パスワード"};
    for (int i = 0; i < 2; ++i) {
        auto* box = new PasswordBox(in);
        Controls::place(box, QStringLiteral("MaskEdBox1_%1").arg(i), 480, 480 + 360 * i, 1812, 252);
        box->setFont(font);
        // Said at once, so that nobody sets the first 14 of a longer password without knowing it.
        box->setLimit(kLimit, tooLong());
        box->setToolTip(QString::fromUtf8(tips[i]));
        box->installEventFilter(this);
        MaskEdBox1 << box;
    }
    QPushButton* help = Controls::button(in, QStringLiteral("Command2"), QStringLiteral("ヘルプ"), 2520, 120, 732, 252);
    QPushButton* change = Controls::button(in, QStringLiteral("Command1"), QStringLiteral("変更"), 2520, 480, 732, 252);
    QPushButton* quit = Controls::button(in, QStringLiteral("Command3"), QStringLiteral("終了"), 2520, 840, 732, 252);
    connect(help, &QPushButton::clicked, this, &DB_PASWARD_SET::Command2_Click);
    connect(change, &QPushButton::clicked, this, &DB_PASWARD_SET::Command1_Click);
    connect(quit, &QPushButton::clicked, this, &DB_PASWARD_SET::Command3_Click);
    Controls::setTabOrder({MaskEdBox1[0], MaskEdBox1[1], help, change, quit});
    MaskEdBox1[0]->setFocus();
}

void DB_PASWARD_SET::Form_Load()
{
    Data1.setConnect(Connect::source(m_ctx.app.DB_PAS));
    Data1.setDatabaseName(m_ctx.app.DB_NAME);
    Data1.setExclusive(true);
    for (PasswordBox* b : MaskEdBox1)
        b->clear();
    // Directly above the main window, its bottom edge on the main window's top edge.
    if (Form* main = Form::find(QStringLiteral("JYUUSYO")))
        placeAbove(main);
    if (!Data1.open())
        MsgBox::show(holdNotHad(), this);
}

void DB_PASWARD_SET::Form_Unload()
{
    for (PasswordBox* b : MaskEdBox1)
        b->wipe();
}

bool DB_PASWARD_SET::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        const qsizetype i = MaskEdBox1.indexOf(static_cast<PasswordBox*>(o));
        if (i >= 0 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (i == 0)
                MaskEdBox1[1]->setFocus(Qt::OtherFocusReason);
            else
                Command1_Click();
        }
    }
    return Form::eventFilter(o, e);
}

void DB_PASWARD_SET::Command1_Click()
{
    const std::shared_ptr<Database> db = Data1.database();
    const QString oldPassword = MaskEdBox1[0]->text();
    const QString newPassword = MaskEdBox1[1]->text();
    if (!db || !db->passwordIs(oldPassword)) {
        MsgBox::show(changeFailed(), this);
        return;
    }
    // A password typed once behind stars is asked again before the book is encrypted under it;
    // an empty new box on a book that has a password is asked about, never taken in silence (a
    // paste refused for its length leaves it empty).
    const bool removing = newPassword.isEmpty() && !oldPassword.isEmpty();
    if (removing && MsgBox::show(removeQuestion(), this) != Message::AnsYes)
        return;
    if (!newPassword.isEmpty() && newPassword != oldPassword &&
        !DB_PASWARD_KAKUNIN::confirms(newPassword, kLimit, tooLong(), this))
        return;
    // The flag is saved before the book takes the new password, so that its failure changes
    // nothing; the backups take the new password with the book, so that no copy stays readable
    // with the old one (or without any).
    const auto saveFlag = [this] {
        return m_ctx.settings.save(QStringLiteral("NURABEDB_SU"), QStringLiteral("Startup"), QStringLiteral("DPAS_FLG"),
                                   QStringLiteral("1"));
    };
    QString error;
    if (PasswordChange::run(*db, m_ctx.app.BACK_PATH, oldPassword, newPassword, saveFlag, &error) !=
        PasswordChange::Changed) {
        MsgBox::show(changeFailed(), this);
        return;
    }
    Secret::wipe(m_ctx.app.DB_PAS);
    m_ctx.app.DB_PAS = newPassword;
    // Without a password the start asks for none: the start's own note that one is needed goes.
    if (removing)
        m_ctx.settings.deleteKey(QStringLiteral("NURABEDB_ME"), QStringLiteral("Startup"), QStringLiteral("DPAS_FLG"));
    MsgBox::show(removing ? removed() : changed(), this);
    Help::sendF1(this);
}

void DB_PASWARD_SET::Command2_Click()
{
    Help::sendF1(this);
}

void DB_PASWARD_SET::Command3_Click()
{
    close();
}
