#pragma once

#include <QLineEdit>

// A text box that shows every typed character as "*", and forgets its text when asked.
class PasswordBox : public QLineEdit {
public:
    explicit PasswordBox(QWidget* parent);
    ~PasswordBox() override { wipe(); }
    // Overwrites and empties the text, so the password does not linger in the window.
    void wipe();
};
