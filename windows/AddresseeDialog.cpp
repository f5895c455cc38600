/*
 * Builds a form from one card's addressee details and reads the widgets back into a fresh Details
 * when asked. The constructor fills the boxes and sends each household member through addMember(),
 * which the add button also uses for a blank row. From then on the widgets alone hold the state:
 * nothing typed is written back to the Details passed in, and OK and Cancel only set the dialog's
 * result. A caller therefore has to check that result and call details() while the dialog still
 * exists.
 */
#include "windows/AddresseeDialog.h"

#include "platform/Twips.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// These values are the table's column indexes, so they must stay in step with the column count and
// the header labels set in the constructor.
enum Column { Given, Family, Honorific };

// The parent owns the returned box. The name is read as Latin-1, so it should stay plain ASCII.
QLineEdit* line(QWidget* parent, const char* name, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

} // namespace

AddresseeDialog::AddresseeDialog(const QString& name, const Addressee::Details& details, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AddresseeDialog"));
    setWindowTitle(QStringLiteral("宛名の詳細"));
    auto* who = new QLabel(name.isEmpty() ? QStringLiteral("（氏名なし）") : name, this);
    who->setObjectName(QStringLiteral("Name"));

    auto* business = new QGroupBox(QStringLiteral("勤務先"), this);
    auto* form = new QFormLayout(business);
    m_company = line(business, "Company", details.company);
    m_company->setPlaceholderText(QStringLiteral("株式会社 などは略さずに"));
    m_reading = line(business, "CompanyReading", details.companyReading);
    // value() gives an empty string past the end of the list, so a card with one department or
    // none needs no size check.
    m_department1 = line(business, "Department1", details.departments.value(0));
    m_department2 = line(business, "Department2", details.departments.value(1));
    m_title = line(business, "Title", details.title);
    form->addRow(QStringLiteral("会社名(&C)"), m_company);
    form->addRow(QStringLiteral("会社名の読み"), m_reading);
    form->addRow(QStringLiteral("部署(&D)"), m_department1);
    form->addRow(QStringLiteral("部署（２行目）"), m_department2);
    form->addRow(QStringLiteral("役職(&T)"), m_title);
    // Radio buttons with the same parent exclude each other, so details() needs to ask only the
    // company one, and this one needs no member.
    auto* home = new QRadioButton(QStringLiteral("自宅"), business);
    home->setObjectName(QStringLiteral("HomeAddress"));
    m_companyAddress = new QRadioButton(QStringLiteral("勤務先（会社名・部署・役職も印刷）"), business);
    m_companyAddress->setObjectName(QStringLiteral("CompanyAddress"));
    (details.companyAddress ? m_companyAddress : home)->setChecked(true);
    auto* which = new QHBoxLayout;
    which->addWidget(home);
    which->addWidget(m_companyAddress);
    which->addStretch();
    form->addRow(QStringLiteral("住所は"), which);

    auto* family = new QGroupBox(QStringLiteral("連名（同じはがきに書く家族）"), this);
    auto* familyColumn = new QVBoxLayout(family);
    m_household = new QTableWidget(0, 3, family);
    m_household->setObjectName(QStringLiteral("Household"));
    m_household->setHorizontalHeaderLabels(
        {QStringLiteral("名"), QStringLiteral("姓（違うときだけ）"), QStringLiteral("敬称")});
    m_household->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_household->verticalHeader()->hide();
    // The table must exist by now, because addMember() appends to it.
    for (const Addressee::Member& m : details.household)
        addMember(m);
    auto* add = new QPushButton(QStringLiteral("追加(&A)"), family);
    add->setObjectName(QStringLiteral("AddMember"));
    auto* remove = new QPushButton(QStringLiteral("削除(&R)"), family);
    remove->setObjectName(QStringLiteral("RemoveMember"));
    // Push buttons in a dialog are auto-default, so without this Enter in a text box could add or
    // remove a row instead of pressing OK.
    for (QPushButton* b : {add, remove})
        b->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] {
        addMember();
        m_household->setCurrentCell(m_household->rowCount() - 1, Given);
        m_household->editItem(m_household->item(m_household->rowCount() - 1, Given));
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 when no cell is current, as in an empty table.
        if (m_household->currentRow() >= 0)
            m_household->removeRow(m_household->currentRow());
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    familyColumn->addWidget(m_household);
    familyColumn->addLayout(buttons);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(who);
    column->addWidget(business);
    column->addWidget(family, 1);
    column->addWidget(box);
    Twips::resizeGrown(this, 520, 520);
}

// Appends one row. The two names are table items, but the honorific is a combo box set as a cell
// widget, so details() has to fetch it by another route.
void AddresseeDialog::addMember(const Addressee::Member& member)
{
    const int row = m_household->rowCount();
    m_household->insertRow(row);
    auto* given = new QTableWidgetItem(member.given);
    given->setData(Qt::UserRole, member.relation); // kept through an edit of the names
    m_household->setItem(row, Given, given);
    m_household->setItem(row, Family, new QTableWidgetItem(member.family));
    auto* honorific = new QComboBox(m_household);
    // The label is what the user sees and the item data is what gets stored: なし is kept as "none",
    // while this entry stores an empty string.
    honorific->addItem(QStringLiteral("宛名と同じ"), QString());
    for (const char* h : {"様", "さま", "くん", "ちゃん", "殿", "先生"})
        honorific->addItem(QString::fromUtf8(h), QString::fromUtf8(h));
    honorific->addItem(QStringLiteral("なし"), QStringLiteral("none"));
    // The lookup goes by stored data, not label. The fixed entries take indexes 0 to 7, so an
    // honorific such as 御中 gives -1 and is appended and selected at index 8.
    const int at = honorific->findData(member.honorific);
    if (at >= 0)
        honorific->setCurrentIndex(at);
    else {
        honorific->addItem(member.honorific, member.honorific); // one typed elsewhere, kept as it is
        honorific->setCurrentIndex(honorific->count() - 1);
    }
    m_household->setCellWidget(row, Honorific, honorific);
}

Addressee::Details AddresseeDialog::details() const
{
    Addressee::Details d;
    d.company = m_company->text().trimmed();
    d.companyReading = m_reading->text().trimmed();
    // Blank lines are skipped, so the list closes up: a department typed only in the second box
    // becomes entry 0 and appears in the first box next time.
    for (QLineEdit* e : {m_department1, m_department2})
        if (!e->text().trimmed().isEmpty())
            d.departments << e->text().trimmed();
    d.title = m_title->text().trimmed();
    d.companyAddress = m_companyAddress->isChecked();
    for (int row = 0; row < m_household->rowCount(); ++row) {
        const auto text = [&](int column) {
            const QTableWidgetItem* item = m_household->item(row, column);
            return item ? item->text().trimmed() : QString();
        };
        // The test follows trimming, so a given name of spaces alone also drops the row, along
        // with its family name and honorific.
        if (text(Given).isEmpty())
            continue;
        const auto* honorific = qobject_cast<QComboBox*>(m_household->cellWidget(row, Honorific));
        // The relation has no column; it travels in the given-name item's user data and is empty
        // for rows added here.
        const QTableWidgetItem* given = m_household->item(row, Given);
        d.household << Addressee::Member{text(Given), text(Family),
                                         honorific ? honorific->currentData().toString() : QString(),
                                         given ? given->data(Qt::UserRole).toString() : QString()};
    }
    return d;
}
