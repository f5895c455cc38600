#pragma once

#include "base/Message.h"
#include "platform/Form.h"
#include "platform/PasswordBox.h"
#include "store/RecordSource.h"
#include "windows/Context.h"

// Sets, changes or removes the database password while holding the database exclusively.
class DB_PASWARD_SET : public Form {
    Q_OBJECT
public:
    // Said when typing goes past the 14 characters a box takes.
    static QString tooLong();
    explicit DB_PASWARD_SET(Context& ctx);

    static Message changed();
    static Message changeFailed();
    static Message holdNotHad();
    // 変更 with the new box empty on a book that has a password: asked first, said after.
    static Message removeQuestion();
    static Message removed();

protected:
    void Form_Load() override;
    void Form_Unload() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

    Context& m_ctx;
    RecordSource Data1;
    QList<PasswordBox*> MaskEdBox1;
};
