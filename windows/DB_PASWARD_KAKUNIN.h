#pragma once

#include "base/Message.h"
#include "platform/PasswordBox.h"

#include <QDialog>

// Asks for a new password a second time before the book is encrypted under it: one slip of the
// finger in a box that shows only stars would leave a password nobody knows.
class DB_PASWARD_KAKUNIN : public QDialog {
    Q_OBJECT
public:
    DB_PASWARD_KAKUNIN(int limit, const QString& tooLong, QWidget* parent);
    ~DB_PASWARD_KAKUNIN() override;

    // True when the user typed `expected` again and pressed ＯＫ.
    static bool confirms(const QString& expected, int limit, const QString& tooLong, QWidget* parent);
    static Message mismatch();

private:
    PasswordBox* Text1;
};
