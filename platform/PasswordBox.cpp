#include "platform/PasswordBox.h"

#include "base/Secret.h"

#include <QFocusEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QToolTip>
#include <QValidator>

namespace {

class StarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The line edit's own maximum length keeps the first characters of a longer paste; a validator
// that says Invalid makes it undo the whole edit instead.
class LimitValidator : public QValidator {
public:
    LimitValidator(PasswordBox* box) : QValidator(box), m_box(box) {}
    State validate(QString& text, int&) const override
    {
        if (text.size() <= m_box->limit())
            return Acceptable;
        // Said after the edit has been undone, not from inside it.
        QMetaObject::invokeMethod(
            m_box, [box = m_box] { box->sayTooLong(); }, Qt::QueuedConnection);
        return Invalid;
    }

private:
    PasswordBox* m_box;
};

} // namespace

PasswordBox::PasswordBox(QWidget* parent) : QLineEdit(parent)
{
    static StarStyle* style = new StarStyle;
    setStyle(style);
    setEchoMode(QLineEdit::Password);
}

void PasswordBox::wipe()
{
    // Taken out of the box first, so that this copy is the text's last holder and is overwritten.
    QString typed = text();
    setText(QString(typed.size(), QLatin1Char(' ')));
    clear();
    Secret::wipe(typed);
}

void PasswordBox::setLimit(int characters, const QString& note)
{
    m_limit = characters;
    if (!validator())
        setValidator(new LimitValidator(this));
    if (!m_noteLabel) {
        // A tooltip's look, but it stays until it is no longer true.
        m_noteLabel = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        m_noteLabel->setObjectName(QStringLiteral("LimitNote"));
        m_noteLabel->setPalette(QToolTip::palette());
        m_noteLabel->setFont(QToolTip::font());
        m_noteLabel->setAutoFillBackground(true);
        m_noteLabel->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_noteLabel->setMargin(2);
        connect(this, &QLineEdit::textChanged, this, &PasswordBox::fullOrNot);
    }
    m_noteLabel->setText(note);
    m_noteLabel->adjustSize();
}

void PasswordBox::sayTooLong()
{
    if (!m_noteLabel || !isVisible())
        return;
    m_noteLabel->move(mapToGlobal(QPoint(0, height())));
    m_noteLabel->show();
}

void PasswordBox::fullOrNot()
{
    if (text().size() >= m_limit && hasFocus())
        sayTooLong();
    else if (m_noteLabel)
        m_noteLabel->hide();
}

void PasswordBox::focusOutEvent(QFocusEvent* e)
{
    // A message box or another window taking the focus is not the box left.
    if (m_noteLabel && e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        m_noteLabel->hide();
    QLineEdit::focusOutEvent(e);
}

void PasswordBox::hideEvent(QHideEvent* e)
{
    if (m_noteLabel)
        m_noteLabel->hide();
    QLineEdit::hideEvent(e);
}
