#pragma once

#include <QLineEdit>

class QLabel;

// A text box that shows every typed character as "*", and forgets its text when asked.
class PasswordBox : public QLineEdit {
public:
    explicit PasswordBox(QWidget* parent);
    ~PasswordBox() override { wipe(); }
    // Overwrites and empties the text, so the password does not linger in the window.
    void wipe();
    // Takes at most `characters`. Text that would go past is refused whole, however it comes
    // (typed, pasted, dropped, an input method's commit), and `note` stands under the box while
    // it is full and after a refusal, until the text is shorter again or the box is left: a
    // typist does not see the stars stop, and a password cut short is one its owner does not know.
    void setLimit(int characters, const QString& note);
    int limit() const { return m_limit; }
    // Shows that note under the box.
    void sayTooLong();
    // The note, where there is a limit ("LimitNote").
    QLabel* note() const { return m_noteLabel; }

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void fullOrNot();

    int m_limit = 0;
    QLabel* m_noteLabel = nullptr;
};
