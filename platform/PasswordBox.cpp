#include "platform/PasswordBox.h"

#include <QProxyStyle>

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
