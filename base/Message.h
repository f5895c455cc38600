#pragma once

#include <QString>
#include <QStringList>

// What a message box is to show, described without any widget so that the start-up module and
// the store can say what to report while the windows decide how.
struct Message {
    enum Icon { NoIcon, Warning, Information, Question };
    enum Buttons { Ok, YesNo };
    enum Answer { AnsOk, AnsYes, AnsNo };

    QString text;
    Icon icon = NoIcon;
    Buttons buttons = Ok;
    QString title;
    bool defaultNo = false; // Yes/No with No as the default button

    static QString appTitle() { return QStringLiteral("ぬ：住所録"); }
    static QString lines(const QStringList& l) { return l.join(QStringLiteral("\r\n")); }
};
