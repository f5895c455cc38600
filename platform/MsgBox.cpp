#include "platform/MsgBox.h"

#include "platform/Phrases.h"

#include <QApplication>
#include <QMessageBox>

namespace MsgBox {

namespace {
Answerer& answerer()
{
    static Answerer a;
    return a;
}
} // namespace

void setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

QList<Message>& shown()
{
    static QList<Message> s;
    return s;
}

Message::Answer show(const Message& m, QWidget* parent)
{
    if (answerer()) {
        shown() << m;
        return answerer()(m);
    }
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(m.title);
    // The stored texts break lines with CR LF or a lone CR; the label wants LF.
    QString text = m.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(Phrases::keptTogether(text));
    box.setTextFormat(Qt::PlainText);
    static const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Warning, QMessageBox::Information,
                                              QMessageBox::Question};
    box.setIcon(icons[m.icon]);
    if (m.buttons == Message::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(m.defaultNo ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int r = box.exec();
    if (m.buttons == Message::Ok)
        return Message::AnsOk;
    return r == QMessageBox::Yes ? Message::AnsYes : Message::AnsNo;
}

} // namespace MsgBox
