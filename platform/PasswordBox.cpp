#include "platform/PasswordBox.h"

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
    setText(QString(text().size(), QLatin1Char(' ')));
    clear();
}

void PasswordBox::setLimit(int characters, const QString& note)
{
    m_limit = characters;
    m_note = note;
    if (!validator())
        setValidator(new LimitValidator(this));
}

void PasswordBox::sayTooLong()
{
    QToolTip::showText(mapToGlobal(QPoint(0, height())), m_note, this);
}
