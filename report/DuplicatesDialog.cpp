#include "report/DuplicatesDialog.h"

#include "platform/Phrases.h"
#include "platform/Twips.h"

#include "platform/MsgBox.h"
#include "store/Database.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char* const kShown[Contact::FieldCount] = {"ｼﾒｲ",     "氏名",    "郵便番号", "住所",        "E-Mail",
                                                 "自宅TEL", "携帯TEL", "自宅FAX",  "会社直通TEL", "会社内線番号",
                                                 "予備１",  "予備２",  "予備３",   "検索キー１",  "検索キー２"};

Message titled(const QString& text, Message::Icon icon = Message::Information)
{
    return {text, icon, Message::Ok, QStringLiteral("ぬ：住所録　重複の統合")};
}

} // namespace

DuplicatesDialog::DuplicatesDialog(const QString& bookPath, const QString& password, QWidget* parent)
    : QDialog(parent), m_bookPath(bookPath), m_password(password)
{
    setObjectName(QStringLiteral("DuplicatesDialog"));
    setWindowTitle(QStringLiteral("ぬ：住所録　重複の統合"));
    auto* layout = new QVBoxLayout(this);
    // Wrapped, as every long line here: at a large font the window still fits its screen.
    auto* about = new QLabel(this);
    Phrases::setWrapped(
        about, QStringLiteral("同じ人らしい記録（氏名と住所、またはｼﾒｲと電話番号が同じ）です。二件を選ぶと並べて表示します。"));
    layout->addWidget(about);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("Groups"));
    m_list->setHeaderHidden(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_list, 1);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        // A group chosen: its first two; two records of one group chosen: those two.
        QList<QPair<int, int>> picked;
        for (QTreeWidgetItem* item : m_list->selectedItems())
            if (item->parent())
                picked << qMakePair(m_list->indexOfTopLevelItem(item->parent()), item->parent()->indexOfChild(item));
        if (picked.size() == 2 && picked[0].first == picked[1].first)
            compare(picked[0].first, std::min(picked[0].second, picked[1].second),
                    std::max(picked[0].second, picked[1].second));
        else if (QTreeWidgetItem* item = m_list->currentItem(); item && !item->parent())
            compare(m_list->indexOfTopLevelItem(item));
    });
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_fields = new QTableWidget(Contact::FieldCount, 3, this);
    m_fields->setObjectName(QStringLiteral("Fields"));
    m_fields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fields->verticalHeader()->hide();
    // The field's name whole, whatever the font's size.
    m_fields->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_fields->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_fields->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    for (int f = 0; f < Contact::FieldCount; ++f) {
        m_fields->setItem(f, 0, new QTableWidgetItem(QString::fromUtf8(kShown[f])));
        m_choices[f] = new QButtonGroup(this);
        for (int side = 0; side < 2; ++side) {
            auto* choice = new QRadioButton(m_fields);
            choice->setObjectName(QStringLiteral("Field%1Side%2").arg(f).arg(side));
            m_choices[f]->addButton(choice, side);
            m_fields->setCellWidget(f, side + 1, choice);
        }
    }
    layout->addWidget(m_fields, 2);
    m_leftovers = new QCheckBox(QStringLiteral("選ばなかった値を予備欄に書き残す"), this);
    m_leftovers->setToolTip(QStringLiteral("残す記録の予備１～３のあいている欄に、選ばなかった値を書き残します。"));
    m_leftovers->setObjectName(QStringLiteral("Leftovers"));
    layout->addWidget(m_leftovers);
    auto* buttons = new QHBoxLayout;
    auto* swapSides = new QPushButton(QStringLiteral("残す記録を入れ替える"), this);
    swapSides->setObjectName(QStringLiteral("Swap"));
    swapSides->setAutoDefault(false);
    connect(swapSides, &QPushButton::clicked, this, &DuplicatesDialog::swap);
    m_merge = new QPushButton(QStringLiteral("統合する"), this);
    m_merge->setObjectName(QStringLiteral("Merge"));
    m_merge->setAutoDefault(false);
    connect(m_merge, &QPushButton::clicked, this, &DuplicatesDialog::mergeNow);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(swapSides);
    buttons->addStretch();
    buttons->addWidget(m_merge);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    Twips::resizeGrown(this, 860, 640);
    refresh();
}

// The table without a pair: its headings name no record, and nothing of one merged stays in it.
void DuplicatesDialog::showNoPair()
{
    m_fields->setHorizontalHeaderLabels(
        {QStringLiteral("項目"), QStringLiteral("残す記録"), QStringLiteral("消す記録")});
    for (int f = 0; f < Contact::FieldCount; ++f)
        for (int side = 0; side < 2; ++side) {
            QAbstractButton* choice = m_choices[f]->button(side);
            choice->setText(QString());
            choice->setEnabled(false);
        }
    m_merge->setEnabled(false);
}

bool DuplicatesDialog::refresh()
{
    m_list->clear();
    m_groups.clear();
    m_keep = m_drop = {};
    showNoPair();
    Database::Failure why;
    const auto db = Database::open(m_bookPath, m_password, Database::Shared, &why);
    if (!db || !Duplicates::find(*db, &m_groups)) {
        Phrases::setWrapped(m_status, QStringLiteral("住所録を読めませんでした。"));
        return false;
    }
    for (qsizetype g = 0; g < m_groups.size(); ++g) {
        auto* group =
            new QTreeWidgetItem(m_list, {QStringLiteral("%1 組目（%2 件）").arg(g + 1).arg(m_groups[g].size())});
        for (const Record& r : m_groups[g])
            new QTreeWidgetItem(group, {Duplicates::describe(r)});
        group->setExpanded(true);
    }
    if (m_groups.isEmpty()) {
        Phrases::setWrapped(m_status, QStringLiteral("同じ人らしい記録はありません。"));
        showNoPair();
        return true;
    }
    compare(0);
    return true;
}

void DuplicatesDialog::compare(int group, int a, int b)
{
    const QList<Record>& g = m_groups.value(group);
    if (a < 0 || b < 0 || a >= g.size() || b >= g.size() || a == b)
        return;
    m_keep = g[a];
    m_drop = g[b];
    m_fields->setHorizontalHeaderLabels({QStringLiteral("項目"), QStringLiteral("残す記録（ID %1）").arg(m_keep.id),
                                         QStringLiteral("消す記録（ID %1）").arg(m_drop.id)});
    for (int f = 0; f < Contact::FieldCount; ++f) {
        const QString keep = m_keep.contact.fields[f], drop = m_drop.contact.fields[f];
        auto* keepButton = static_cast<QRadioButton*>(m_choices[f]->button(0));
        auto* dropButton = static_cast<QRadioButton*>(m_choices[f]->button(1));
        keepButton->setText(keep);
        dropButton->setText(drop);
        keepButton->setEnabled(true);
        dropButton->setEnabled(keep != drop);
        // The kept record's value, unless it has none and the other has one.
        (keep.isEmpty() && !drop.isEmpty() ? dropButton : keepButton)->setChecked(true);
    }
    Phrases::setWrapped(m_status, QStringLiteral("%1 組目：ID %2 を残し、ID %3 を消します。値ごとにどちらを残すか選んでください。")
                          .arg(group + 1)
                          .arg(m_keep.id)
                          .arg(m_drop.id));
    m_merge->setEnabled(true);
}

void DuplicatesDialog::swap()
{
    if (!m_keep.id)
        return;
    for (int g = 0; g < m_groups.size(); ++g) {
        int a = -1, b = -1;
        for (int i = 0; i < m_groups[g].size(); ++i) {
            if (m_groups[g][i].id == m_keep.id)
                a = i;
            if (m_groups[g][i].id == m_drop.id)
                b = i;
        }
        if (a >= 0 && b >= 0) {
            compare(g, b, a);
            return;
        }
    }
}

Duplicates::Merge DuplicatesDialog::chosen() const
{
    Duplicates::Merge m;
    m.survivor = m_keep;
    m.mergedAway = m_drop;
    m.keepLeftovers = m_leftovers->isChecked();
    for (int f = 0; f < Contact::FieldCount; ++f)
        m.values.fields[f] = m_choices[f]->checkedId() == 1 ? m_drop.contact.fields[f] : m_keep.contact.fields[f];
    return m;
}

bool DuplicatesDialog::mergeNow()
{
    if (!m_keep.id || !m_drop.id)
        return false;
    Database::Failure why;
    const auto db = Database::open(m_bookPath, m_password, Database::Shared, &why);
    QString error;
    if (!db || !Duplicates::merge(*db, chosen(), &error)) {
        MsgBox::show(
            titled(QStringLiteral("統合できませんでした。住所録は元のままです。\r\n%1").arg(error), Message::Warning),
            this);
        refresh();
        return false;
    }
    MsgBox::show(titled(QStringLiteral("ID %1 を ID %2 に統合しました。同期しているときは、次の同期でサーバーの"
                                       "ID %1 のカードも削除されます。")
                            .arg(m_drop.id)
                            .arg(m_keep.id)),
                 this);
    emit merged();
    refresh();
    return true;
}
