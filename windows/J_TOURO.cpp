/*
 * Edits one address record at a time through boxes bound to Data1, with Data3 and Data4 supplying
 * the lists of the two key boxes. Form_Load chooses between one record and the whole table by the
 * shared SEL_ID. Typing is then stored through Data1 when the user saves, moves between records,
 * enters a text box or closes the window. Moves, saves, additions and deletions that succeed end
 * in SQL_SET, so that the key lists follow the data. The addressee details take a separate path:
 * they are loaded and saved directly on the database, outside the bound boxes.
 */
#include "windows/J_TOURO.h"

#include "platform/Controls.h"
#include "platform/Help.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "store/Addressee.h"
#include "store/BookMessages.h"
#include "store/Connect.h"
#include "store/Statements.h"
#include "store/Table.h"
#include "windows/AddresseeDialog.h"
#include "windows/NavPictures.h"
#include "windows/PostalAssist.h"
#include "windows/ReadingAssist.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>

namespace {

struct FieldRow {
    const char* caption;
    int width;
};

// The thirteen text rows, top to bottom from 360 twips, bound to fields 1 to 13.
const FieldRow kTextRows[13] = {
    {"ｼﾒｲ", 3012},     {"氏名", 3012},    {"郵便番号", 1332}, {"住所", 4332},        {"E-Mail", 2172},
    {"自宅TEL", 2172}, {"携帯TEL", 2172}, {"自宅FAX", 2172},  {"会社直通TEL", 2172}, {"会社内線番号", 2172},
    {"予備１", 3012},  {"予備２", 3012},  {"予備３", 3012},
};

} // namespace

Message J_TOURO::addFailed()
{
    return {
        Message::lines({QStringLiteral("正常に追加出来なかったので"), QStringLiteral("もう一度やり直して下さい。")}),
        Message::Warning, Message::Ok, Message::appTitle()};
}

Message J_TOURO::storeFailed()
{
    return {Message::lines({QStringLiteral("前の「▼」入力が正常に出来なかったので"),
                            QStringLiteral("もう一度やり直して下さい。"),
                            QStringLiteral("何かデータを入力するか取消すか一度終了して下さい。")}),
            Message::Warning, Message::Ok, Message::appTitle()};
}

Message J_TOURO::storeFailed(int sqliteCode)
{
    // Another window or program (a sync, say) changed the record meanwhile: nothing typed went
    // wrong, so the message for a failed entry would mislead.
    if (sqliteCode == RecordSource::ChangedElsewhere)
        return {Message::lines(
                    {QStringLiteral("この住所は、ほかのウィンドウかプログラム（同期など）で変更されていました。"),
                     QStringLiteral("今の内容を表示しています。入力した値は残してあるので、"),
                     QStringLiteral("よければもう一度保存してください。")}),
                Message::Warning, Message::Ok, Message::appTitle()};
    Message m = storeFailed();
    // A code without a known cause leaves the general message as it is, so no blank line is added
    // at its end.
    if (const QString cause = BookMessages::storeCause(sqliteCode); !cause.isEmpty())
        m.text += QStringLiteral("\r\n") + cause;
    return m;
}

Message J_TOURO::closeUnstored()
{
    Message m{Message::lines(
                  {QStringLiteral("入力した内容は保存されていません。"), QStringLiteral("保存せずに閉じますか？")}),
              Message::Question, Message::YesNo, Message::appTitle()};
    m.defaultNo = true;
    return m;
}

Message J_TOURO::deleteQuestion()
{
    return {QStringLiteral("データを削除しますか？"), Message::Question, Message::YesNo, QStringLiteral("選択表示")};
}

// J_PRN shows this message too when its own load fails. It points at the password window because
// that window holds the database exclusively while it is open.
Message J_TOURO::openFailed()
{
    return {Message::lines({QStringLiteral("住所録を開けませんでした。"),
                            QStringLiteral("パスワード設定の画面が開いていれば閉じてから、もう一度開いてください。")}),
            Message::Warning, Message::Ok, Message::appTitle()};
}

J_TOURO::J_TOURO(Context& ctx)
    : Form(QStringLiteral("J_TOURO"), MinClose), m_ctx(ctx), Data1(this), Data3(this), Data4(this)
{
    setWindowTitle(QStringLiteral("住所登録"));
    setHelpTopic(17);
    setInnerSizeTw(5892, 4944);
    QWidget* in = inner();

    Controls::label(in, QStringLiteral("Label1_0"), QStringLiteral("個人住所録ID"), 120, 120, 1212, 252);
    Label2_0 = new BoundLabel(in);
    Controls::place(Label2_0, QStringLiteral("Label2_0"), 1440, 120, 1332, 252);
    Label2_0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label2_0->setLineWidth(1);
    // A label does not paint its own background by default; without the fill, the white set below
    // would not show.
    Label2_0->setAutoFillBackground(true);
    // White as a text box's, with black on it: the theme's own text colour may be white too.
    QPalette pal = Label2_0->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    Label2_0->setPalette(pal);
    Label2_0->bindTo(&Data1, Table::IdField);

    // Collects the widgets in the order they are made, which becomes the tab order: text rows, key
    // boxes, help, the four paging buttons, then the five plain ones.
    QList<QWidget*> order;
    for (int i = 0; i < 13; ++i) {
        // Rows are 240 twips apart: for i = 8 the top is 360 + 240 * 8 = 2280. The boxes are 264
        // high, so each overlaps the next by 24.
        const int top = 360 + 240 * i;
        Controls::label(in, QStringLiteral("Label1_%1").arg(i + 1), QString::fromUtf8(kTextRows[i].caption), 120, top,
                        1212, 252);
        auto* t = new BoundText(in);
        Controls::place(t, QStringLiteral("Text1_%1").arg(i), 1440, top, kTextRows[i].width, 264);
        // Box i goes with label i + 1 and field i + 1, because number 0 of both belongs to the
        // record's ID above. Changing the order of kTextRows would put captions on the wrong
        // fields.
        t->bindTo(&Data1, Table::fields()[i + 1]);
        // The filter serves two ends: it notices the user entering a box, and it keeps Ctrl+D for
        // the window.
        t->installEventFilter(this);
        Text1 << t;
        order << t;
    }

    Controls::label(in, QStringLiteral("Label2_3"), QStringLiteral("検索キー１"), 120, 3600, 972, 252);
    Controls::label(in, QStringLiteral("Label2_4"), QStringLiteral("検索キー２"), 120, 3840, 972, 252);
    DBCombo4 = new BoundCombo(in);
    Controls::place(DBCombo4, QStringLiteral("DBCombo4"), 1440, 3600, 3012, 276);
    // Each key box has two sources: its value belongs to the record in Data1, while its drop-down
    // list comes from Data3 or Data4.
    DBCombo4->bindTo(&Data1, QStringLiteral("検索キー１"));
    DBCombo4->setRowSource(&Data3, QStringLiteral("検索キー１"));
    DBCombo2 = new BoundCombo(in);
    Controls::place(DBCombo2, QStringLiteral("DBCombo2"), 1440, 3840, 3012, 276);
    DBCombo2->bindTo(&Data1, QStringLiteral("検索キー２"));
    DBCombo2->setRowSource(&Data4, QStringLiteral("検索キー２"));
    order << DBCombo4 << DBCombo2;

    QPushButton* help =
        Controls::button(in, QStringLiteral("Command2"), QStringLiteral("ヘルプ"), 5040, 3480, 732, 612);
    connect(help, &QPushButton::clicked, this, &J_TOURO::Command2_Click);
    order << help;

    struct Nav {
        const char* name;
        const char* caption;
        int left;
        NavPictures::Kind kind;
        void (J_TOURO::*click)();
    };
    const Nav navs[] = {{"Command3", "先頭", 120, NavPictures::First, &J_TOURO::Command3_Click},
                        {"Command4", "前", 720, NavPictures::Previous, &J_TOURO::Command4_Click},
                        {"Command5", "次", 1320, NavPictures::Next, &J_TOURO::Command5_Click},
                        {"Command6", "最後", 1920, NavPictures::Last, &J_TOURO::Command6_Click}};
    for (const Nav& n : navs) {
        auto* b = new QToolButton(in);
        b->setText(QString::fromUtf8(n.caption));
        // The pictures are drawn by the pixel: grown with the font, they keep their sharp edges.
        const int side = Twips::grown(16);
        b->setIcon(
            QIcon(NavPictures::picture(n.kind).scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        b->setIconSize(QSize(side, side));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // A tool button takes focus only by Tab by default; with strong focus a mouse click can
        // move it out of a text box too.
        b->setFocusPolicy(Qt::StrongFocus);
        Controls::clickOnEnter(b);
        Controls::place(b, QString::fromLatin1(n.name), n.left, 4200, 612, 612);
        connect(b, &QToolButton::clicked, this, n.click);
        order << b;
    }
    // The empty kind is only a filler, since the loop below never reads it.
    const Nav plain[] = {{"Command7", "保存", 2640, {}, &J_TOURO::Command7_Click},
                         {"Command8", "取消", 3240, {}, &J_TOURO::Command8_Click},
                         {"Command9", "追加", 3840, {}, &J_TOURO::Command9_Click},
                         {"Command10", "削除", 4440, {}, &J_TOURO::Command10_Click},
                         {"Command11", "終了", 5160, {}, &J_TOURO::Command11_Click}};
    for (const Nav& n : plain) {
        QPushButton* b =
            Controls::button(in, QString::fromLatin1(n.name), QString::fromUtf8(n.caption), n.left, 4200, 612, 612);
        connect(b, &QPushButton::clicked, this, n.click);
        order << b;
    }
    Controls::setTabOrder(order);
    Text1[0]->setFocus();
    // The path is passed as a function, so APP_PATH is read when the helper asks for it and not
    // while the window is being built.
    new PostalAssist(
        Text1[2], Text1[3], [this] { return m_ctx.app.APP_PATH + QStringLiteral("/postal.db"); }, this);
    // A name typed without its reading gets one, where the reading is still empty: shown in its
    // box, stored with the record as typing is, and the user's to change.
    new ReadingAssist(
        Text1[1], [this] { return Text1[0]->text().trimmed().isEmpty(); },
        [this](const QString& reading) {
            Text1[0]->setText(reading);
            // Text set by code is not typing, so the box is marked as changed for the reading to
            // be stored with the record.
            Text1[0]->setChanged(true);
        },
        this);
    // Who the card is for beyond its 氏名, from the record on display: by a key, or from the
    // 氏名 box's own menu; the window's layout stays the design's.
    auto* details = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    connect(details, &QShortcut::activated, this, &J_TOURO::Details_Open);
    // Typing in a combo box happens in its inner line edit, so the filter has to sit there to
    // catch Ctrl+D. These edits are not in Text1, so entering them does not run Text1_GotFocus.
    for (BoundCombo* c : {DBCombo4, DBCombo2})
        if (c->lineEdit())
            c->lineEdit()->installEventFilter(this);
    Text1[1]->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Text1[1], &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Qt leaves this menu to its caller to delete. exec() waits until the menu is closed, so
        // freeing it at the end of the handler is soon enough.
        std::unique_ptr<QMenu> menu(Text1[1]->createStandardContextMenu());
        menu->addSeparator();
        QAction* open = menu->addAction(QStringLiteral("宛名の詳細(&D)…"));
        open->setObjectName(QStringLiteral("AddresseeDetails"));
        open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
        open->setEnabled(Data1.hasCurrent());
        connect(open, &QAction::triggered, this, &J_TOURO::Details_Open);
        menu->exec(Text1[1]->mapToGlobal(at));
    });
}

void J_TOURO::Details_Open()
{
    qint64 id = 0;
    // Holding a shared pointer keeps the database object alive while the dialog is open, even if
    // Data1 lets go of it meanwhile.
    const std::shared_ptr<Database> db = Data1.database();
    // Details are stored under the record's id, so without a current record, an id or a database
    // the command does nothing.
    if (!Data1.hasCurrent() || !Data1.field0(&id) || !db)
        return;
    const Addressee::Details before = Addressee::load(*db).value(id);
    AddresseeDialog dialog(Text1[1]->text(), before, this);
    // Details accepted without a change are not written, just as when the dialog is cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.details() == before)
        return;
    QString error;
    if (!Addressee::save(*db, {{id, dialog.details()}}, &error))
        MsgBox::show({Message::lines({QStringLiteral("宛名の詳細を保存できませんでした。"), error}), Message::Warning,
                      Message::Ok, windowTitle()},
                     this);
}

void J_TOURO::Form_Load()
{
    for (RecordSource* d : {&Data1, &Data3, &Data4})
        d->setConnect(Connect::source(m_ctx.app.DB_PAS));
    moveOuterTw(1000, 500);
    for (RecordSource* d : {&Data4, &Data3, &Data1})
        d->setDatabaseName(m_ctx.app.DB_NAME);
    // Loading stops at the first source that fails. Data1 comes first because the window is of no
    // use without it.
    const bool ok = [&] {
        // A SEL_ID of 42, set by the list window, loads record 42 alone; 0 loads them all.
        Data1.setRecordSource(m_ctx.app.SEL_ID > 0 ? Statements::oneRecordEntry(m_ctx.app.SEL_ID)
                                                   : Statements::allRecordsEntry());
        if (!Data1.refresh())
            return false;
        Data3.setRecordSource(Statements::key1List());
        if (!Data3.refresh())
            return false;
        Data4.setRecordSource(Statements::key2List());
        return Data4.refresh();
    }();
    if (ok)
        return;
    // Without its database the window has nothing to show and nowhere to store typing.
    MsgBox::show(openFailed(), this);
    close();
}

void J_TOURO::Form_Activate()
{
    const bool first = !m_shown;
    // Set before anything below can move the focus, because eventFilter disregards focus changes
    // until it is true.
    m_shown = true;
    // Text1_GotFocus sets this again. If adding a record below already moves the focus into a box
    // and the filter handles it, the last step does not handle the same entry twice.
    m_focusHandled = false;
    // An empty ID means that no record is on display, as with an empty table. One is added at
    // once, so that typing has a record to go into; this is checked on every activation, not just
    // the first.
    if (Label2_0->text().isEmpty())
        Command9_Click();
    // The focus that the first showing puts into a text box counts as entering it.
    if (first && !m_focusHandled)
        if (const int i = Text1.indexOf(static_cast<BoundText*>(focusWidget())); i >= 0)
            Text1_GotFocus(i);
}

bool J_TOURO::Form_QueryUnload()
{
    // The typing goes into the record as the window closes. If it cannot be stored, the user
    // decides: stay with the typing kept (the default), or close and lose it.
    if (!Data1.hasPendingEdits() || Data1.updateRecord())
        return true;
    // The first message gives the reason, the second asks, and only Yes lets the window go. A
    // refusal also holds back the list window and the main menu, which both close this window
    // before themselves.
    MsgBox::show(storeFailed(Data1.lastErrorCode()), this);
    return MsgBox::show(closeUnstored(), this) == Message::AnsYes;
}

bool J_TOURO::eventFilter(QObject* o, QEvent* e)
{
    // A line edit takes Ctrl+D for itself (deleting the next character, as on Unix consoles):
    // in this window's boxes it is the key for 宛名の詳細.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_D && k->modifiers() == Qt::ControlModifier) {
            // Leaving the event ignored while returning true keeps the line edit from claiming the
            // key, so Qt treats it as a shortcut and Details_Open runs. Other combinations, such
            // as Ctrl+Shift+D, go on to the box as usual.
            e->ignore();
            return true;
        }
    }
    if (e->type() == QEvent::FocusIn) {
        // Focus coming back with the window (from a message box or another program) is not
        // the user entering a box.
        const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
        // The object may be a combo box's line edit instead of a text box. The cast pointer is
        // only compared, never used, and gives -1 for such an object.
        const int i = Text1.indexOf(static_cast<BoundText*>(o));
        if (i >= 0 && r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason && r != Qt::MenuBarFocusReason &&
            m_shown)
            Text1_GotFocus(i);
    }
    return Form::eventFilter(o, e);
}

void J_TOURO::SQL_SET()
{
    // Only the list sources are reloaded; Data1 keeps its position, so the window stays on the
    // same record.
    Data3.setRecordSource(Statements::key1List());
    Data3.refresh();
    Data4.setRecordSource(Statements::key2List());
    Data4.refresh();
}

void J_TOURO::Text1_GotFocus(int)
{
    // Noted before the moves, so that Form_Activate sees the entry as handled even when one of
    // them fails.
    m_focusHandled = true;
    // Moving away and back keeps the record on display and stores what was typed on the way.
    const bool ok = [&] {
        // From the third record this goes to the second and back to the third. From the first it
        // lands before the data, and moveFirst brings it back. Should the step forward run past
        // the end, moveLast settles on the last record.
        if (!Data1.movePrevious())
            return false;
        if (Data1.isBOF())
            return Data1.moveFirst();
        if (!Data1.moveNext())
            return false;
        return !Data1.isEOF() || Data1.moveLast();
    }();
    if (!ok)
        MsgBox::show(storeFailed(Data1.lastErrorCode()), this);
}

void J_TOURO::Command2_Click()
{
    Help::sendF1(this);
}

void J_TOURO::Command3_Click()
{
    if (!Data1.moveFirst())
        return;
    SQL_SET();
}

void J_TOURO::Command4_Click()
{
    if (!Data1.movePrevious())
        return;
    // Stepping back from the first record lands before the data, where no record is current.
    // Returning to the first makes the button simply stop there.
    if (Data1.isBOF() && !Data1.moveFirst())
        return;
    SQL_SET();
}

void J_TOURO::Command5_Click()
{
    if (!Data1.moveNext())
        return;
    // The same at the other end: past the last record, the window goes back to it.
    if (Data1.isEOF() && !Data1.moveLast())
        return;
    SQL_SET();
}

void J_TOURO::Command6_Click()
{
    if (!Data1.moveLast())
        return;
    SQL_SET();
}

void J_TOURO::Command7_Click()
{
    // The key lists are reloaded only after a successful store; on failure the user gets the
    // message and stays on the record.
    if (!Data1.updateRecord()) {
        MsgBox::show(storeFailed(Data1.lastErrorCode()), this);
        return;
    }
    SQL_SET();
}

void J_TOURO::Command8_Click()
{
    // Cancelling refills the boxes from the current record without moving, so there has to be one
    // to refill from.
    if (Data1.hasCurrent())
        Data1.updateControls();
}

void J_TOURO::Command9_Click()
{
    // The new record is stored blank before anything is typed into it, and moveLast then goes to
    // the end of the set to show it. Each step needs the one before, so the chain stops at the
    // first failure and one message covers them all. Form_Activate also comes here when there is
    // nothing to show.
    if (!Data1.addNew() || !Data1.update() || !Data1.updateRecord() || !Data1.moveLast()) {
        MsgBox::show(addFailed(), this);
        return;
    }
    // If the focus was elsewhere, this counts as entering the box, so Text1_GotFocus can run
    // before the lists are reloaded.
    Text1[0]->setFocus();
    SQL_SET();
}

void J_TOURO::Command10_Click()
{
    if (MsgBox::show(deleteQuestion(), this) != Message::AnsYes)
        return;
    // After the deletion the window has to move off the deleted row, and the following record
    // takes its place on display.
    if (!Data1.deleteRow() || !Data1.moveNext())
        return;
    // Deleting the third of three records runs past the end, so the window falls back to the
    // second, which is now the last.
    if (Data1.isEOF() && !Data1.moveLast())
        return;
    if (!Data1.updateRecord())
        return;
    SQL_SET();
}

void J_TOURO::Command11_Click()
{
    // Nothing is stored here; Form_QueryUnload does that as the window closes, and may keep it
    // open.
    close();
}
