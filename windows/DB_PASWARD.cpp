#include "windows/DB_PASWARD.h"

#include "base/Secret.h"
#include "platform/Controls.h"
#include "platform/MsgBox.h"
#include "startup/NURABEMA.h"
#include "store/BookMessages.h"
#include "store/Connect.h"
#include "store/Database.h"
#include "store/PasswordLimit.h"

#include <QKeyEvent>

Message DB_PASWARD::wrongPassword()
{
    return BookMessages::wrongPassword();
}

DB_PASWARD::DB_PASWARD(Context& ctx) : Form(QStringLiteral("DB_PASWARD"), NoControlBox), m_ctx(ctx)
{
    setWindowTitle(QStringLiteral("パスワード入力"));
    setInnerSizeTw(2532, 1092);
    Label1 = Controls::label(inner(), QStringLiteral("Label1"), QStringLiteral("パスワード入力"), 600, 120, 1332, 252);
    Label1->setAlignment(Qt::AlignCenter);
    Text1 = new PasswordBox(inner());
    Controls::place(Text1, QStringLiteral("Text1"), 120, 360, 2292, 264);
    Text1->installEventFilter(this);
    QPushButton* ok =
        Controls::button(inner(), QStringLiteral("Command1"), QStringLiteral("ＯＫ"), 120, 720, 1092, 252);
    QPushButton* cancel =
        Controls::button(inner(), QStringLiteral("Command2"), QStringLiteral("キャンセル"), 1320, 720, 1092, 252);
    connect(ok, &QPushButton::clicked, this, &DB_PASWARD::Command1_Click);
    connect(cancel, &QPushButton::clicked, this, &DB_PASWARD::Command2_Click);
    Controls::setTabOrder({Text1, ok, cancel});
    Text1->setFocus();
    centreOuter();
}

bool DB_PASWARD::eventFilter(QObject* o, QEvent* e)
{
    if (o == Text1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Command1_Click();
            return true;
        }
    }
    return Form::eventFilter(o, e);
}

void DB_PASWARD::forOldBook(std::function<bool(const QString&)> accepts)
{
    m_accepts = std::move(accepts);
    m_oldBook = true;
    // Not the book's own password, which the same user may have set too.
    setWindowTitle(QStringLiteral("以前の住所録のパスワード"));
    Label1->setText(QStringLiteral("以前の住所録のパスワード"));
    Label1->setGeometry(Text1->x(), Label1->y(), Text1->width(), Label1->height());
}

Database::Failure DB_PASWARD::tryOne(const QString& password) const
{
    if (m_accepts)
        return m_accepts(password) ? Database::None : Database::Password;
    return NURABEMA::tryPassword(m_ctx.app, password);
}

void DB_PASWARD::Command1_Click()
{
    m_accepted = Text1->text();
    Database::Failure why = tryOne(m_accepted);
    // A longer password typed into the change window was kept as its first 14 characters.
    if (const QString first = PasswordLimit::firstCharacters(m_accepted);
        why == Database::Password && !m_oldBook && !first.isEmpty() && tryOne(first) == Database::None) {
        m_accepted = first;
        why = Database::None;
        MsgBox::show({PasswordLimit::note(), Message::Information, Message::Ok, Message::appTitle()}, this);
    }
    if (!m_oldBook)
        m_ctx.app.DB_PAS = m_accepted;
    // A damaged book goes on to the start-up, which offers its backup in its place.
    if (why == Database::None || why == Database::Damaged) {
        m_ctx.app.PAS_RESULT = AppState::PasAccepted;
        emit resultChanged();
        close();
        return;
    }
    // Only a refused password is called wrong; a book in use or damaged is said as such.
    switch (why) {
    case Database::InUse:
        MsgBox::show(BookMessages::inUse(), this);
        break;
    case Database::Foreign:
    case Database::NotAFile:
        MsgBox::show(BookMessages::damaged(why), this);
        break;
    case Database::Unreadable:
        MsgBox::show(BookMessages::unreadable(m_ctx.app.DB_NAME), this);
        break;
    default:
        MsgBox::show(wrongPassword(), this);
    }
    // The text stays, selected, so that typing again replaces it.
    Text1->setFocus(Qt::OtherFocusReason);
    Text1->selectAll();
    m_ctx.app.PAS_RESULT = 0;
    emit resultChanged();
}

QString DB_PASWARD::typed() const
{
    return m_accepted;
}

void DB_PASWARD::Command2_Click()
{
    m_ctx.app.PAS_RESULT = AppState::PasCancelled;
    emit resultChanged();
}

void DB_PASWARD::Form_Unload()
{
    Text1->wipe();
    Secret::wipe(m_accepted);
    // Closed before an answer (the program ending): the same as キャンセル.
    if (m_ctx.app.PAS_RESULT != AppState::PasAccepted) {
        m_ctx.app.PAS_RESULT = AppState::PasCancelled;
        emit resultChanged();
    }
}
