#pragma once

#include <QLineEdit>

// A text box that shows every typed character as "*", and forgets its text when asked.
class PasswordBox : public QLineEdit {
public:
    explicit PasswordBox(QWidget* parent);
    ~PasswordBox() override { wipe(); }
    // Overwrites and empties the text, so the password does not linger in the window.
    void wipe();
    // Takes at most `characters`. Text that would go past is refused whole, however it comes
    // (typed, pasted, dropped, an input method's commit), and `note` is shown under the box at
    // once: a password cut short in silence is one its owner does not know.
    void setLimit(int characters, const QString& note);
    int limit() const { return m_limit; }
    // Shows that note under the box.
    void sayTooLong();

private:
    int m_limit = 0;
    QString m_note;
};
