#pragma once

#include <QLineEdit>

// A text box that shows every typed character as "*", and forgets its text when asked.
class PasswordBox : public QLineEdit {
    Q_OBJECT
public:
    explicit PasswordBox(QWidget* parent);
    ~PasswordBox() override { wipe(); }
    // Overwrites and empties the text, so the password does not linger in the window.
    void wipe();
    // Takes at most `characters`. Text that would go past is refused whole, however it comes
    // (typed, pasted, dropped, an input method's commit), and tooLong() is emitted: a password
    // cut short in silence is one its owner does not know.
    void setLimit(int characters);
    int limit() const { return m_limit; }

signals:
    void tooLong();

private:
    int m_limit = 0;
};
