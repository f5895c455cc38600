/*
 * Builds a form that narrows an address book by two search keys, a season and a list of people
 * left out, then previews, prints or saves the result. The key and order widgets feed selection(),
 * select() runs that query into the shared m_records, and selectedRecords() drops whatever is not
 * to be printed. kind() and postcardOptions() read the rest of the form. Preview and PDF meet in
 * renderTo(), while printing on paper goes through PrinterChoice::send(). updateCount() reads the
 * book again and refreshes the count and the postal problems. open() fills the key boxes after
 * construction.
 */
#include "report/PrintPage.h"

#include "platform/Phrases.h"
#include "platform/Twips.h"

#include "platform/MsgBox.h"
#include "print/PdfPaper.h"
#include "print/PdfText.h"
#include "print/AddressList.h"
#include "print/PrintJob.h"
#include "print/PrintSettings.h"
#include "report/PostcardSetup.h"
#include "report/PrinterChoice.h"
#include "report/Recipients.h"
#include "store/Addressee.h"
#include "store/Connect.h"
#include "store/PrintMarks.h"
#include "store/Statements.h"
#include "store/Table.h"
#include "transfer/BookExchange.h"

#include "report/Folders.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>

#include "report/Scrolling.h"
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QBuffer>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The group makes the buttons exclusive but does not own them; `parent` deletes the button.
QRadioButton* radio(QWidget* parent, const QString& name, const QString& text, QButtonGroup* group)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(name);
    group->addButton(r);
    return r;
}

} // namespace

// Builds the widgets from top to bottom, and the order matters: a signal that reaches
// updateCount() or m_setup is connected after the initial value is set, because the members those
// slots use may not exist yet. The database is given to the record sources at the end, but their
// queries are set and run later.
PrintPage::PrintPage(const QString& databasePath, const QString& password, Settings& settings, QWidget* parent)
    : QWidget(parent), m_path(databasePath), m_password(password), m_settings(settings), m_records(this), m_key1(this),
      m_key2(this), m_postalPath(PostalData::installedPath())
{
    setObjectName(QStringLiteral("PrintPage"));
    auto* which = new QGroupBox(QStringLiteral("印刷する住所"), this);
    auto* form = new QFormLayout(which);
    m_key1Box = new QComboBox(which);
    m_key1Box->setObjectName(QStringLiteral("Key1"));
    m_key2Box = new QComboBox(which);
    m_key2Box->setObjectName(QStringLiteral("Key2"));
    for (QComboBox* c : {m_key1Box, m_key2Box}) {
        // Editable, so a key can be typed as well as picked; NoInsert keeps typed text from
        // joining the list when Enter is pressed.
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(Twips::grown(220));
        // Fires for a typed letter and for a picked item alike, so the count follows the text that
        // selection() reads.
        connect(c, &QComboBox::editTextChanged, this, &PrintPage::updateCount);
    }
    form->addRow(new QLabel(QStringLiteral("検索キーで絞り込む（空欄はすべて）"), which));
    form->addRow(QStringLiteral("検索キー１"), m_key1Box);
    form->addRow(QStringLiteral("検索キー２"), m_key2Box);
    // The season's other cards by the 年賀状 marks, as the list of whom to print shows them: 返礼,
    // 寒中見舞い to those in mourning, the 喪中はがき to those one writes to.
    m_season = new QComboBox(which);
    // The items must stand in the order of PrintMarks::Season, as outOfSeason() casts the current
    // index straight to it.
    m_season->setObjectName(QStringLiteral("Season"));
    for (const QString& s :
         {QStringLiteral("すべて"), QStringLiteral("年賀状：まだ出していない（喪中を除く）"),
          QStringLiteral("年賀状が来た"), QStringLiteral("返礼：来たのにまだ出していない"),
          QStringLiteral("寒中見舞い：喪中の方"), QStringLiteral("喪中はがき：前の年か今年に年賀状を出した方")})
        m_season->addItem(s);
    // Connected after the items are in: the first addItem() on an empty box moves the index to 0,
    // which would call updateCount() before m_order and m_count are set.
    connect(m_season, &QComboBox::currentIndexChanged, this, &PrintPage::updateCount);
    form->addRow(QStringLiteral("この季節のはがき"), m_season);
    auto* pick = new QPushButton(QStringLiteral("宛先を選ぶ…"), which);
    pick->setObjectName(QStringLiteral("Pick"));
    pick->setAutoDefault(false);
    connect(pick, &QPushButton::clicked, this, &PrintPage::pickRecipients);
    form->addRow(pick);

    auto* order = new QGroupBox(QStringLiteral("並び順"), this);
    auto* orderRow = new QHBoxLayout(order);
    auto* orderGroup = new QButtonGroup(this);
    const std::tuple<const char*, const char*, BookExchange::Order> orders[] = {
        {"ByReading", "ｼﾒｲ順（五十音順）", BookExchange::ByReading},
        {"ById", "登録順", BookExchange::ById},
        {"ByPostal", "郵便番号順", BookExchange::ByPostal},
    };
    for (const auto& [name, text, o] : orders) {
        QRadioButton* r = radio(order, QString::fromLatin1(name), QString::fromUtf8(text), orderGroup);
        // The enum value is the button's id, so selection() can turn checkedId() back into an
        // Order without a table.
        orderGroup->setId(r, int(o));
        orderRow->addWidget(r);
        // Checked before the connection below, so that building the page does not start a count.
        r->setChecked(o == BookExchange::ByReading);
        // A change of order toggles two buttons, the one left and the one chosen; counting on `on`
        // alone reads the book once instead of twice.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                updateCount();
        });
    }
    orderRow->addStretch();
    m_order = orderGroup;

    auto* kind = new QGroupBox(QStringLiteral("印刷の種類"), this);
    auto* kindCol = new QVBoxLayout(kind);
    auto* kindGroup = new QButtonGroup(this);
    m_postcards = radio(kind, QStringLiteral("Postcards"), QStringLiteral("はがき宛名（１件１枚）"), kindGroup);
    kindCol->addWidget(m_postcards);
    m_boxes = new QCheckBox(QStringLiteral("郵便番号の枠を赤で印刷する（普通紙・プレビュー用）"), kind);
    m_boxes->setObjectName(QStringLiteral("Boxes"));
    kindCol->addWidget(m_boxes);
    // Envelopes and label sheets, each a choice of its own beside its radio button.
    const std::tuple<const char*, const char*, QList<std::pair<QString, PrintJob::Kind>>> others[] = {
        {"Envelopes",
         "封筒",
         {{QStringLiteral("長形3号（縦書き）"), PrintJob::Envelope3},
          {QStringLiteral("長形4号（縦書き）"), PrintJob::Envelope4},
          {QStringLiteral("角形2号（横書き）"), PrintJob::Kaku2}}},
        {"Labels",
         "宛名ラベル（Ａ４）",
         {{QStringLiteral("12面"), PrintJob::Labels12},
          {QStringLiteral("18面"), PrintJob::Labels18},
          {QStringLiteral("21面"), PrintJob::Labels21},
          {QStringLiteral("24面"), PrintJob::Labels24}}},
    };
    // Builds one row for envelopes and one for labels. The object name, made from the first entry
    // plus "Kind", decides which extra widgets the row gets, so renaming an entry also means
    // changing the comparisons below.
    for (const auto& [name, text, kinds] : others) {
        auto* row = new QHBoxLayout;
        QRadioButton* r = radio(kind, QString::fromLatin1(name), QString::fromUtf8(text), kindGroup);
        auto* which = new QComboBox(kind);
        which->setObjectName(QString::fromLatin1(name) + QStringLiteral("Kind"));
        for (const auto& [label, k] : kinds)
            which->addItem(label, int(k));
        // No button is ticked yet, so the box starts disabled; from then on it follows its radio
        // button.
        which->setEnabled(false);
        connect(r, &QRadioButton::toggled, which, &QWidget::setEnabled);
        row->addWidget(r);
        if (which->objectName() != QLatin1String("EnvelopesKind"))
            row->addWidget(which);
        if (which->objectName() == QLatin1String("EnvelopesKind")) {
            // The back of the envelopes, printed on the same paper as its own job: the sender
            // (and the date), one for each envelope chosen.
            m_back = new QCheckBox(QStringLiteral("裏面（差出人）"), kind);
            m_back->setObjectName(QStringLiteral("Back"));
            m_back->setEnabled(false);
            m_backDate = new QLineEdit(kind);
            m_backDate->setObjectName(QStringLiteral("BackDate"));
            m_backDate->setPlaceholderText(QStringLiteral("日付（空欄：入れない）"));
            m_backDate->setEnabled(false);
            connect(r, &QRadioButton::toggled, m_back, &QWidget::setEnabled);
            connect(m_back, &QCheckBox::toggled, m_backDate, &QWidget::setEnabled);
            // The date needs both the envelope button and the back's tick. The tick outlives a
            // change to another kind, so coming back to envelopes has to look at it again rather
            // than just enable the field.
            connect(r, &QRadioButton::toggled, m_backDate, [this](bool on) { m_backDate->setEnabled(on && m_back->isChecked()); });
            row->addWidget(which);
            row->addWidget(m_back);
            row->addWidget(m_backDate);
        }
        if (which->objectName() == QLatin1String("LabelsKind")) {
            // A sheet already part used: printing starts at the label chosen, counted across
            // then down; asked afresh each time, as each sheet is its own.
            m_firstLabel = new QSpinBox(kind);
            m_firstLabel->setObjectName(QStringLiteral("FirstLabel"));
            m_firstLabel->setPrefix(QStringLiteral("開始位置 "));
            m_firstLabel->setSuffix(QStringLiteral(" 面目"));
            m_firstLabel->setEnabled(false);
            // Keeps the start position within the sheet chosen. QSpinBox pulls its value into a
            // new range: with 20 set, changing to a sheet of 12 labels leaves 12.
            const auto range = [this, which] {
                m_firstLabel->setRange(1, PrintJob::labelsPerSheet(PrintJob::Kind(which->currentData().toInt())));
            };
            // Run once by hand, since the box already has its first item and gives no signal for
            // it.
            range();
            connect(which, &QComboBox::currentIndexChanged, this, range);
            connect(r, &QRadioButton::toggled, m_firstLabel, &QWidget::setEnabled);
            row->addWidget(m_firstLabel);
        }
        row->addStretch();
        kindCol->addLayout(row);
        // kind() walks these pairs to find the ticked button and the value chosen beside it.
        m_kindChoices.append({r, which});
    }
    m_list = radio(kind, QStringLiteral("List"), QStringLiteral("住所一覧（Ａ４横）"), kindGroup);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_list);
    // The columns of the list, kept in the settings as they are ticked.
    auto* columns = new QToolButton(kind);
    columns->setObjectName(QStringLiteral("ListColumns"));
    columns->setText(QStringLiteral("印刷する項目…"));
    columns->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(columns);
    // An empty list from the settings is taken as no choice made, and the default columns are
    // ticked instead.
    QList<int> shown = PrintJob::listFields(&m_settings);
    if (shown.isEmpty())
        shown = AddressList::defaultFields();
    for (const AddressList::Column& c : AddressList::available()) {
        QAction* a = menu->addAction(c.title);
        a->setObjectName(QStringLiteral("Field%1").arg(c.field));
        a->setCheckable(true);
        // Set before the connection below, so that filling the menu does not write to the
        // settings.
        a->setChecked(shown.contains(c.field));
        a->setData(c.field);
        // Gathers the ticked columns anew on each toggle, so the saved list follows the menu's
        // order and not the order of ticking.
        connect(a, &QAction::toggled, this, [this, menu] {
            QList<int> fields;
            for (QAction* each : menu->actions())
                if (each->isChecked())
                    fields << each->data().toInt();
            PrintJob::saveListFields(&m_settings, fields);
        });
    }
    columns->setMenu(menu);
    columns->setEnabled(false);
    connect(m_list, &QRadioButton::toggled, columns, &QWidget::setEnabled);
    listRow->addWidget(columns);
    listRow->addStretch();
    kindCol->addLayout(listRow);
    // Ticked here, before the group's signals are connected to m_setup, which has not been made
    // yet. m_boxes starts enabled, which matches this choice.
    m_postcards->setChecked(true);
    connect(m_postcards, &QRadioButton::toggled, m_boxes, &QWidget::setEnabled);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("Count"));
    auto* buttons = new QHBoxLayout;
    m_printer = new PrinterChoice(m_settings, this);
    auto* printerLabel = new QLabel(QStringLiteral("プリンター(&R)"), this);
    printerLabel->setBuddy(m_printer);
    buttons->addWidget(printerLabel);
    buttons->addWidget(m_printer, 1);
    // Pairs each button with the member function it runs; a further action needs just a row here.
    const std::tuple<const char*, const char*, void (PrintPage::*)()> actions[] = {
        {"Preview", "プレビュー(&V)", &PrintPage::preview},
        {"Print", "印刷(&P)…", &PrintPage::print},
        {"SavePdf", "PDFに保存(&S)…", &PrintPage::saveAsPdf}};
    for (const auto& [name, text, slot] : actions) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    }
    // The choices scroll when the screen is short (a laptop at 150 %, any screen at 200 %); the
    // count and the buttons stay in view below them.
    auto* choices = new QWidget(this);
    auto* choiceColumn = new QVBoxLayout(choices);
    choiceColumn->setContentsMargins(0, 0, 0, 0);
    choiceColumn->addWidget(which);
    choiceColumn->addWidget(order);
    choiceColumn->addWidget(kind);
    auto* printColumn = new QVBoxLayout(this);
    QScrollArea* area = scrolling(choices);
    printColumn->addWidget(area, 1);
    // Lets eventFilter() see the viewport being resized, which the page itself gets no event for.
    area->viewport()->installEventFilter(this);
    m_choices = area;
    m_setup = new PostcardSetup(m_settings, this);
    // The adjustment boxes are the chosen printer's own.
    m_setup->setPrinter(m_printer->printer());
    connect(m_printer, &PrinterChoice::printerChosen, m_setup, &PostcardSetup::setPrinter);
    connect(m_setup, &PostcardSetup::testPageRequested, this, &PrintPage::printTestPage);
    // The adjustment boxes follow what is to be printed: an envelope has its own.
    const auto kindChosen = [this] { m_setup->setKind(PrintJob::cardOf(this->kind()), back()); };
    connect(kindGroup, &QButtonGroup::buttonToggled, this, kindChosen);
    // Ticking the back changes which adjustment applies even though the kind stays the same, so it
    // is followed as well.
    connect(m_back, &QCheckBox::toggled, this, kindChosen);
    for (const auto& [r, which] : m_kindChoices)
        connect(which, &QComboBox::currentIndexChanged, this, kindChosen);
    // Placed in the scrolled column; the layout makes it a child of `choices`, whatever parent it
    // was built with.
    choiceColumn->addWidget(m_setup);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(m_count);
    m_postalNote = new QLabel(this);
    m_postalNote->setObjectName(QStringLiteral("PostalNote"));
    m_postalNote->setWordWrap(true); // a long word about missing data must not widen the window
    countRow->addWidget(m_postalNote, 1);
    m_postalList = new QPushButton(QStringLiteral("郵便番号を確かめたい住所…"), this);
    m_postalList->setObjectName(QStringLiteral("PostalProblems"));
    m_postalList->setAutoDefault(false);
    m_postalList->setEnabled(false);
    connect(m_postalList, &QPushButton::clicked, this, &PrintPage::showPostalProblems);
    countRow->addWidget(m_postalList);
    printColumn->addLayout(countRow);
    printColumn->addLayout(buttons);

    // The page just reads through these three sources. Marks and recipients' details are written
    // through a separate connection in pickRecipients().
    for (RecordSource* s : {&m_records, &m_key1, &m_key2}) {
        s->setConnect(Connect::source(password));
        s->setDatabaseName(databasePath);
        s->setReadOnly(true);
    }
}

// Fills both key boxes and makes the first count. `why` must not be null, as it is written on
// failure without a check. The boxes are added to and not cleared, so a second call would list the
// keys twice.
bool PrintPage::open(Database::Failure* why)
{
    m_key1.setRecordSource(Statements::key1List());
    m_key2.setRecordSource(Statements::key2List());
    // If the first list fails the second is not tried; the failure reported is the first source's
    // when it has one, otherwise the second's.
    if (!m_key1.refresh() || !m_key2.refresh()) {
        *why = m_key1.openFailure() != Database::None ? m_key1.openFailure() : m_key2.openFailure();
        return false;
    }
    for (auto [box, source, field] : {std::tuple{m_key1Box, &m_key1, QStringLiteral("検索キー１")},
                                      std::tuple{m_key2Box, &m_key2, QStringLiteral("検索キー２")}}) {
        source->fetchAll();
        QStringList values = source->columnValues(field);
        // Empty keys are taken out, however many there are, and a single blank item is put on top
        // to stand for no narrowing.
        values.removeAll(QString());
        values.sort();
        box->addItem(QString());
        box->addItems(values);
        box->setCurrentIndex(0);
    }
    // Called outright, because setting a blank text in a box that was already blank need not give
    // a signal.
    updateCount();
    return true;
}

// Takes the visible text of the key boxes rather than an index, so a key that is not in the list
// works too.
Statement PrintPage::selection() const
{
    return BookExchange::selection(m_key1Box->currentText(), m_key2Box->currentText(),
                                   BookExchange::Order(m_order->checkedId()));
}

// Runs the query again on each call, so changes in the book are picked up. It replaces the
// contents of m_records, so no caller may be part way through its rows. The rows are fetched to
// the end because the callers loop up to rowCount().
bool PrintPage::select()
{
    m_records.setRecordSource(selection());
    if (!m_records.refresh())
        return false;
    m_records.fetchAll();
    return true;
}

// Judges the rows that m_records holds at the moment and does not run the query itself, so
// select() must have succeeded just before. An empty set means that nobody is left out.
QSet<qint64> PrintPage::outOfSeason() const
{
    QSet<qint64> out;
    if (!m_season)
        return out;
    const auto which = PrintMarks::Season(m_season->currentIndex());
    if (which == PrintMarks::Season::All)
        return out;
    const auto db = Database::open(m_path, m_password, Database::Shared);
    // Without a database the marks are empty, and a record without a mark is judged by a default
    // one.
    const QHash<qint64, PrintMarks::Mark> marks = db ? PrintMarks::load(*db) : QHash<qint64, PrintMarks::Mark>();
    const int year = PrintSettings::season();
    QStringList row;
    for (int r = 0; r < m_records.rowCount(); ++r)
        if (m_records.rowValues(r, &row))
            if (const qint64 id = Record::fromRow(row).id; !PrintMarks::inSeason(marks.value(id), which, year))
                out << id;
    return out;
}

// Records with nothing to print are dropped even with `all`, which lifts the user's exclusions and
// the season's. A failed query gives an empty list.
QList<Record> PrintPage::selectedRecords(bool all)
{
    QList<Record> out;
    if (!select())
        return out;
    QSet<qint64> excluded = all ? QSet<qint64>() : PrintSettings::excluded(m_settings);
    // Relies on the select() above, as outOfSeason() reads the same rows.
    if (!all)
        excluded.unite(outOfSeason());
    QStringList row;
    for (int r = 0; r < m_records.rowCount(); ++r)
        if (m_records.rowValues(r, &row))
            if (const Record record = Record::fromRow(row);
                PrintJob::printable(record) && !excluded.contains(record.id))
                out << record;
    return out;
}

void PrintPage::pickRecipients()
{
    // The one connection serves both to load the marks and details and to save them after the
    // dialog. Should it fail to open, the dialog still appears with both empty. `all` is passed so
    // that people left out earlier are listed and can be taken back.
    const auto db = Database::open(m_path, m_password, Database::Shared);
    Recipients dialog(selectedRecords(true), PrintSettings::excluded(m_settings),
                      db ? PrintMarks::load(*db) : QHash<qint64, PrintMarks::Mark>(), this,
                      db ? Addressee::load(*db) : QHash<qint64, Addressee::Details>());
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    // The steps stop at the first that fails. The exclusions go to the settings first and stay
    // saved even when a later step fails, which is why the count below is refreshed in either
    // case.
    if (!PrintSettings::saveExcluded(m_settings, dialog.excluded()) || !db ||
        !PrintMarks::save(*db, dialog.marks(), &error) || !Addressee::save(*db, dialog.changedDetails(), &error))
        MsgBox::show({QStringLiteral("選んだ宛先や年賀状の記録を保存できませんでした。"), Message::Warning, Message::Ok,
                      window()->windowTitle()},
                     this);
    updateCount();
}

// Looks for postcards, then for a ticked envelope or label row, and otherwise answers List, so a
// new kind of button must be tested before the last line.
PrintJob::Kind PrintPage::kind() const
{
    if (m_postcards->isChecked())
        return PrintJob::Card;
    for (const auto& [r, which] : m_kindChoices)
        if (r->isChecked())
            return PrintJob::Kind(which->currentData().toInt());
    return PrintJob::List;
}

// The tick stays set while its box is disabled, so the kind has to be checked too; otherwise a
// card printed after an envelope's back would count as a back.
bool PrintPage::back() const
{
    const PrintJob::Kind k = kind();
    return m_back && m_back->isChecked() &&
           (k == PrintJob::Envelope3 || k == PrintJob::Envelope4 || k == PrintJob::Kaku2);
}

// Gathers the form, the printer's adjustment and the recipients' details into one value. The
// database is read on each call; if it cannot be opened, the honorifics and details are simply not
// filled in here.
Postcard::Options PrintPage::postcardOptions(const QString& printer) const
{
    Postcard::Options o = m_setup->options(printer, PrintJob::cardOf(kind()), back());
    o.back = back();
    o.backDate = o.back ? m_backDate->text().trimmed() : QString();
    o.drawBoxes = m_boxes->isChecked();
    // The form counts labels from 1 and the options from 0: start position 5 becomes 4, so four
    // labels are skipped.
    o.firstLabel = m_firstLabel->value() - 1;
    // The honorific chosen for each record in the list of whom to print.
    if (const auto db = Database::open(m_path, m_password, Database::Shared)) {
        const QHash<qint64, PrintMarks::Mark> marks = PrintMarks::load(*db);
        for (const auto& [id, mark] : marks.asKeyValueRange())
            if (!mark.honorific.isEmpty())
                o.honorifics.insert(id, mark.honorific);
        o.details = Addressee::load(*db);
    }
    PostalData& postal = PostalData::at(m_postalPath);
    // A pointer into the object that at() returned by reference, not a copy; null tells that there
    // is no postal data to use.
    o.postal = postal.available() ? &postal : nullptr;
    return o;
}

bool PrintPage::confirmFits(const QList<Record>& records, const Postcard::Options& options)
{
    // Names at most ten and sums up the rest: 13 names give ten lines and "ほか 3 件".
    const auto ask = [this](const QString& what, const QStringList& which) {
        QStringList lines{what};
        lines << which.mid(0, 10);
        if (which.size() > 10)
            lines << QStringLiteral("ほか %1 件").arg(which.size() - 10);
        Message m{Message::lines(lines << QStringLiteral("このまま印刷しますか？")), Message::Question, Message::YesNo,
                  window()->windowTitle()};
        // No is the default, so a hasty Enter does not waste paper.
        m.defaultNo = true;
        return MsgBox::show(m, this) == Message::AnsYes;
    };
    // Asked before the postal codes; a No here ends the matter without the second question.
    const QStringList misfits = PrintJob::misfits(kind(), records, options, &m_settings);
    if (!misfits.isEmpty() && !ask(QStringLiteral("次の宛名は、読める大きさの文字では収まりません。"), misfits))
        return false;
    // A wrong code wastes a postcard; the list is a list, and shows the codes as they are; an
    // envelope's back carries the sender's alone.
    if (kind() == PrintJob::List || back())
        return true;
    QStringList wrong;
    for (const PostalProblem& p : postalProblems(PostalData::at(m_postalPath), records, &m_verdicts))
        wrong << p.describe();
    return wrong.isEmpty() || ask(QStringLiteral("次の宛名は、郵便番号を確かめてください。"), wrong);
}

void PrintPage::setPostalData(const QString& path)
{
    m_postalPath = path;
    // The verdicts were reached with the old data, so they must go before the count checks the
    // codes again.
    m_verdicts.clear();
    updateCount();
}

// Shows the problems found by the last updateCount(), up to 30 of them: 42 give 30 lines and "ほか
// 12 件".
void PrintPage::showPostalProblems()
{
    QStringList lines{QStringLiteral("郵便番号がない、７桁でない、存在しない、または住所と合わない宛名です。")};
    for (qsizetype i = 0; i < m_postalProblems.size() && i < 30; ++i)
        lines << m_postalProblems[i].describe();
    if (m_postalProblems.size() > 30)
        lines << QStringLiteral("ほか %1 件").arg(m_postalProblems.size() - 30);
    MsgBox::show({Message::lines(lines), Message::Information, Message::Ok, window()->windowTitle()}, this);
}

void PrintPage::printTestPage()
{
    // The boxes where the card or envelope chosen has them, with that one's adjustment, on its
    // paper and through the path the cards take.
    const QString printer = m_printer->printer();
    // Asks just for a printer, not for the matching paper, so a test page can be tried on another
    // sheet.
    if (!printerReady(printer))
        return;
    Postcard::Options o = postcardOptions(printer);
    o.kind = PrintJob::cardOf(kind());
    QString why;
    if (PrinterQueue::printTestPage(printer, o, &why) == PrinterQueue::Failed)
        MsgBox::show({QStringLiteral("印刷できませんでした。\r\n%1").arg(why), Message::Warning, Message::Ok,
                      window()->windowTitle()},
                     this);
}

// Shows the reason itself when it returns false, so callers simply stop.
bool PrintPage::printerReady(const QString& printer, bool paper)
{
    // The text for having no printer; offers() is given the same string to explain missing paper.
    // An empty name skips offers(), and this text stands.
    QString why = QStringLiteral("使えるプリンターがありません。「PDFに保存」で保存したものを印刷してください。");
    if (!printer.isEmpty() && (!paper || PrinterQueue::offers(printer, kind(), &why)))
        return true;
    MsgBox::show({why, Message::Warning, Message::Ok, window()->windowTitle()}, this);
    return false;
}

// Passes the viewport's width on to the adjustment boxes, then hands the event to the base class
// so that the scroll area still gets its resize.
bool PrintPage::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::Resize && m_choices && o == m_choices->viewport())
        m_setup->fitWidth(m_choices->viewport()->width());
    return QWidget::eventFilter(o, e);
}

// Sorts the rows that will not be printed into three reasons and shows the remainder, then checks
// the postal codes of what is left. It runs for each letter typed in a key box, so anything added
// here is felt while typing.
void PrintPage::updateCount()
{
    // A failed read clears the old problems too; otherwise the button would go on offering a list
    // from an earlier selection.
    if (!select()) {
        m_count->setText(QStringLiteral("印刷する住所：0 件"));
        m_postalNote->clear();
        m_postalProblems.clear();
        m_postalList->setEnabled(false);
        return;
    }
    // Must come after select(), whose rows outOfSeason() goes through.
    const QSet<qint64> excluded = PrintSettings::excluded(m_settings), season = outOfSeason();
    int left = 0, blank = 0, notThisSeason = 0;
    QStringList row;
    for (int r = 0; r < m_records.rowCount(); ++r) {
        if (!m_records.rowValues(r, &row))
            continue;
        // The first reason that fits is the one counted, so a record both left out by hand and out
        // of season is taken off once.
        if (const Record record = Record::fromRow(row); !PrintJob::printable(record))
            ++blank;
        else if (excluded.contains(record.id))
            ++left;
        else if (season.contains(record.id))
            ++notThisSeason;
    }
    // With 100 rows, 2 blank, 5 left out and 13 out of season, 80 remain.
    const int count = m_records.rowCount() - left - blank - notThisSeason;
    QStringList aside;
    if (left)
        aside << QStringLiteral("%1 件を外しています").arg(left);
    if (notThisSeason)
        aside << QStringLiteral("この季節のはがきに当たらない %1 件を除きます").arg(notThisSeason);
    if (blank)
        aside << QStringLiteral("氏名も住所もない %1 件は印刷しません").arg(blank);
    m_count->setText(QStringLiteral("印刷する住所：%1 件").arg(count) +
                     (aside.isEmpty() ? QString() : QStringLiteral("（%1）").arg(aside.join(QStringLiteral("、")))));
    PostalData& postal = PostalData::at(m_postalPath);
    // selectedRecords() runs the query again and refills m_records, which is fine here as the loop
    // above has ended. m_verdicts is kept between counts until setPostalData() clears it.
    m_postalProblems =
        postal.available() ? postalProblems(postal, selectedRecords(), &m_verdicts) : QList<PostalProblem>();
    // Three cases: the codes could not be checked, nothing was found, or the number found. The
    // first is said openly so that an empty note is not mistaken for a good result.
    Phrases::setWrapped(m_postalNote, 
        !postal.available() ? QStringLiteral("（郵便番号は確かめていません：%1）").arg(postal.unavailable())
        : m_postalProblems.isEmpty() ? QString()
                                     : QStringLiteral("郵便番号を確かめたい住所：%1 件").arg(m_postalProblems.size()));
    m_postalList->setEnabled(!m_postalProblems.isEmpty());
}

// Reads the records and options from the form at the time of the call, so it draws what is chosen
// then.
bool PrintPage::renderTo(QPagedPaintDevice* device, const QString& printer)
{
    return PrintJob::render(device, kind(), selectedRecords(), postcardOptions(printer), &m_settings);
}

void PrintPage::setUpPrinter(QPrinter& printer)
{
    PrintJob::setUpPage(&printer, kind());
    // Full page puts the origin at the paper's corner, so positions on cards, envelopes and labels
    // are measured from the edge. The list keeps the printer's margins.
    printer.setFullPage(kind() != PrintJob::List);
}

void PrintPage::preview()
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("印刷プレビュー"));
    // The dialog may ask for the pages more than once, and each request draws them anew for the
    // printer it hands over.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { renderTo(p, p->printerName()); });
    dialog.exec();
}

void PrintPage::print()
{
    // The paper is checked first: nothing is printed on A4 for want of postcards.
    const QString printer = m_printer->printer();
    if (!printerReady(printer, true))
        return;
    // Read once and used both for the questions and for the job, so what the user agreed to is
    // what is sent.
    const QList<Record> records = selectedRecords();
    const Postcard::Options options = postcardOptions(printer);
    if (confirmFits(records, options))
        PrinterChoice::send(this, printer, kind(), records, options, &m_settings);
}

bool PrintPage::savePdf(const QString& path)
{
    // Written beside the target and renamed over it, so a failed save leaves any old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Names and addresses: private to their owner, as the exported files are.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Drawn in memory first: the page's box is made the paper's before the file is written.
    QByteArray pdf;
    PdfPaper::Paper paper;
    {
        // The inner block ends the writer and the buffer before the bytes are touched below, so
        // that the document in `pdf` is finished by then.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("ぬ：住所録"));
        writer.setTitle(PrintJob::titleOf(kind()));
        // The paper must be set on the writer before it is read back on the next line and before
        // anything is drawn.
        PrintJob::setUpPage(&writer, kind());
        paper = PdfPaper::paperOf(&writer);
        // No printer is named, so the options are those for a PDF file.
        if (!renderTo(&writer)) {
            file.cancelWriting();
            return false;
        }
    }
    // Both steps work on the finished document in memory, so they stand between drawing and
    // writing.
    PdfPaper::exact(pdf, paper);
    PdfText::nameGlyphs(pdf);
    // A short write counts as a failure just like an error.
    if (file.write(pdf) != pdf.size()) {
        file.cancelWriting();
        return false;
    }
    // The target is replaced at this point; until then an existing file is untouched.
    return file.commit();
}

void PrintPage::saveAsPdf()
{
    const QString name = PrintJob::titleOf(kind()) + QStringLiteral(".pdf");
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("PDFに保存"), Folders::start(m_settings, Folders::Save) + QLatin1Char('/') + name,
        QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // Remembered as soon as a path is chosen, even if the user then says No to a question or the
    // save fails.
    Folders::remember(m_settings, Folders::Save, path);
    if (!confirmFits(selectedRecords(), postcardOptions()))
        return;
    if (!savePdf(path))
        MsgBox::show(
            {QStringLiteral("PDFを保存できませんでした。"), Message::Warning, Message::Ok, window()->windowTitle()},
            this);
    else
        MsgBox::show({QStringLiteral("PDFを保存しました。\r\n%1").arg(QDir::toNativeSeparators(path)),
                      Message::Information, Message::Ok, window()->windowTitle()},
                     this);
}
