#include "report/Recipients.h"

#include "model/Corporate.h"
#include "print/PrintSettings.h"

#include "platform/Twips.h"

#include "windows/AddresseeDialog.h"

#include "base/Settings.h"
#include "store/Find.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kIdRole = Qt::UserRole;

} // namespace

Recipients::Recipients(const QList<Record>& records, const QSet<qint64>& excluded,
                       const QHash<qint64, PrintMarks::Mark>& marks, QWidget* parent,
                       const QHash<qint64, Addressee::Details>& details)
    : QDialog(parent), m_elsewhere(excluded), m_details(details), m_records(records)
{
    setObjectName(QStringLiteral("Recipients"));
    setWindowTitle(QStringLiteral("印刷する宛先の選択"));
    for (qsizetype i = 0; i < m_records.size(); ++i)
        m_keys << keysOf(i);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("Search"));
    m_search->setPlaceholderText(QStringLiteral("氏名・ｼﾒｲ・住所・電話・E-Mail で探す"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, &Recipients::filter);
    m_show = new QComboBox(this);
    m_show->setObjectName(QStringLiteral("Show"));
    const QString year = QStringLiteral("%1年の年賀状").arg(PrintSettings::season());
    for (const QString& s :
         {QStringLiteral("すべて表示"), QStringLiteral("まだ出していない"), QStringLiteral("来た（%1）").arg(year),
          QStringLiteral("来たのにまだ出していない（返礼）"), QStringLiteral("喪中（寒中見舞いを出す）"),
          QStringLiteral("前の年か今年に出した（喪中はがきを出す）")})
        m_show->addItem(s);
    connect(m_show, &QComboBox::currentIndexChanged, this, &Recipients::filter);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const Record& r : records) {
        const qint64 id = r.id;
        PrintMarks::Mark mark = marks.value(id);
        // Suggested, kept only if the user says OK.
        if (mark.honorific.isEmpty() && PrintMarks::looksCorporate(r[Contact::Name]))
            mark.honorific = QStringLiteral("御中");
        if (!mark.isEmpty())
            m_marks.insert(id, mark);
        auto* item = new QListWidgetItem(m_list);
        item->setData(kIdRole, id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(m_elsewhere.remove(id) ? Qt::Unchecked : Qt::Checked);
        label(id, m_list->count() - 1);
    }
    connect(m_list, &QListWidget::itemChanged, this, &Recipients::updateCount);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &Recipients::showMarks);
    auto* all = new QPushButton(QStringLiteral("すべて選ぶ"), this);
    all->setObjectName(QStringLiteral("All"));
    auto* none = new QPushButton(QStringLiteral("すべて外す"), this);
    none->setObjectName(QStringLiteral("None"));
    auto* only = new QPushButton(QStringLiteral("表示中だけ選ぶ"), this);
    only->setObjectName(QStringLiteral("OnlyShown"));
    only->setToolTip(
        QStringLiteral("表示している宛先を選び、ほかを外します（まだ出していない人だけ印刷する、など）。"));
    for (QPushButton* b : {all, none, only})
        b->setAutoDefault(false);
    connect(all, &QPushButton::clicked, this, [this] { tickShown(true); });
    connect(none, &QPushButton::clicked, this, [this] { tickShown(false); });
    connect(only, &QPushButton::clicked, this, &Recipients::tickOnlyShown);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("Count"));
    auto* row = new QHBoxLayout;
    row->addWidget(all);
    row->addWidget(none);
    row->addWidget(only);
    row->addStretch();
    row->addWidget(m_count);

    // The marks of the addresses selected in the list (several at once with Shift or Ctrl).
    auto* marksBox = new QGroupBox(QStringLiteral("選んだ宛先に"), this);
    // Two rows, so that at a large font the dialog still fits its screen.
    auto* marksRows = new QVBoxLayout(marksBox);
    auto* marksRow = new QHBoxLayout;
    auto* yearRow = new QHBoxLayout;
    marksRows->addLayout(marksRow);
    marksRows->addLayout(yearRow);
    m_honorific = new QComboBox(marksBox);
    m_honorific->setObjectName(QStringLiteral("RecordHonorific"));
    m_honorific->addItem(QStringLiteral("敬称は印刷の画面のとおり"), QString());
    for (const char* h : {"様", "御中", "殿", "先生"})
        m_honorific->addItem(QString::fromUtf8(h), QString::fromUtf8(h));
    m_honorific->addItem(QStringLiteral("敬称なし"), QStringLiteral("none"));
    m_sent = new QCheckBox(QStringLiteral("出した"), marksBox);
    m_sent->setObjectName(QStringLiteral("Sent"));
    m_received = new QCheckBox(QStringLiteral("来た"), marksBox);
    m_received->setObjectName(QStringLiteral("Received"));
    m_mourning = new QCheckBox(QStringLiteral("喪中"), marksBox);
    m_mourning->setObjectName(QStringLiteral("Mourning"));
    marksRow->addWidget(m_honorific);
    marksRow->addStretch();
    yearRow->addWidget(new QLabel(year + QStringLiteral("："), marksBox));
    yearRow->addWidget(m_sent);
    yearRow->addWidget(m_received);
    yearRow->addWidget(m_mourning);
    yearRow->addStretch();
    m_detailsButton = new QPushButton(QStringLiteral("宛名の詳細(&D)…"), marksBox);
    m_detailsButton->setObjectName(QStringLiteral("Details"));
    m_detailsButton->setAutoDefault(false);
    m_detailsButton->setToolTip(QStringLiteral("会社名・部署・役職と、連名の家族を設定します。"));
    connect(m_detailsButton, &QPushButton::clicked, this, &Recipients::editDetails);
    marksRow->addWidget(m_detailsButton);
    // Each box changes only its own mark on every address selected: ticking 出した for several
    // leaves each one's honorific as it was.
    connect(m_honorific, &QComboBox::currentIndexChanged, this, [this] {
        markSelected([this](PrintMarks::Mark& m) { m.honorific = m_honorific->currentData().toString(); });
    });
    for (const auto& boxed :
         {std::pair{m_sent, &PrintMarks::Mark::sent}, std::pair{m_received, &PrintMarks::Mark::received},
          std::pair{m_mourning, &PrintMarks::Mark::mourning}}) {
        const auto field = boxed.second;
        connect(boxed.first, &QCheckBox::toggled, this, [this, field](bool on) {
            // Unticked clears this season's mark only: another year's stays as it was.
            const int year = PrintSettings::season();
            markSelected([&](PrintMarks::Mark& m) { m.*field = on ? year : m.*field == year ? 0 : m.*field; });
        });
    }

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* top = new QHBoxLayout;
    top->addWidget(m_search, 1);
    top->addWidget(m_show);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(m_list);
    column->addLayout(row);
    column->addWidget(marksBox);
    column->addWidget(box);
    Twips::resizeGrown(this, 640, 520);
    updateCount();
    showMarks();
}

void Recipients::label(qint64 id, int row)
{
    const Record& r = m_records[row];
    QString text = r[Contact::Name].simplified();
    if (!r[Contact::Reading].isEmpty())
        text += QStringLiteral("（%1）").arg(r[Contact::Reading].simplified());
    const QString address = r[Contact::Address].simplified();
    if (!address.isEmpty())
        text += QStringLiteral("　") + address.left(40);
    const PrintMarks::Mark m = m_marks.value(id);
    QStringList tags;
    if (!m.honorific.isEmpty())
        tags << (m.honorific == QLatin1String("none") ? QStringLiteral("敬称なし") : m.honorific);
    const int year = PrintSettings::season();
    if (m.sent == year)
        tags << QStringLiteral("出した");
    if (m.received == year)
        tags << QStringLiteral("来た");
    if (m.mourning == year)
        tags << QStringLiteral("喪中");
    if (!tags.isEmpty())
        text += QStringLiteral("　［%1］").arg(tags.join(QStringLiteral("・")));
    m_list->item(row)->setText(text);
}

void Recipients::showMarks()
{
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    const PrintMarks::Mark m =
        chosen.isEmpty() ? PrintMarks::Mark() : m_marks.value(chosen[0]->data(kIdRole).toLongLong());
    const int year = PrintSettings::season();
    m_showing = true;
    m_honorific->setCurrentIndex(std::max(0, m_honorific->findData(m.honorific)));
    m_sent->setChecked(m.sent == year);
    m_received->setChecked(m.received == year);
    m_mourning->setChecked(m.mourning == year);
    for (QWidget* w : std::initializer_list<QWidget*>{m_honorific, m_sent, m_received, m_mourning, m_detailsButton})
        w->setEnabled(!chosen.isEmpty());
    m_showing = false;
}

void Recipients::editDetails()
{
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    if (chosen.isEmpty())
        return;
    const qint64 id = chosen[0]->data(kIdRole).toLongLong();
    QString name;
    for (const Record& r : m_records)
        if (r.id == id)
            name = r[Contact::Name];
    AddresseeDialog dialog(name, m_details.value(id), this);
    if (dialog.exec() != QDialog::Accepted || dialog.details() == m_details.value(id))
        return;
    m_details.insert(id, dialog.details());
    for (qsizetype i = 0; i < m_records.size(); ++i)
        if (m_records[i].id == id)
            m_keys[i] = keysOf(i);
    m_changed.insert(id, dialog.details());
}

void Recipients::markSelected(const std::function<void(PrintMarks::Mark&)>& change)
{
    if (m_showing)
        return;
    for (QListWidgetItem* item : m_list->selectedItems()) {
        const qint64 id = item->data(kIdRole).toLongLong();
        PrintMarks::Mark m = m_marks.value(id);
        change(m);
        m_marks.insert(id, m);
        label(id, m_list->row(item));
    }
    filter();
}

QSet<qint64> Recipients::excluded() const
{
    QSet<qint64> out = m_elsewhere;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() != Qt::Checked)
            out.insert(m_list->item(i)->data(kIdRole).toLongLong());
    return out;
}

Find::Keys Recipients::keysOf(qsizetype i) const
{
    Contact c = m_records[i].contact;
    c.details = m_details.value(m_records[i].id);
    return Find::keysOf(c);
}

void Recipients::filter()
{
    const Find find(m_search->text());
    const int year = PrintSettings::season();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const PrintMarks::Mark m = m_marks.value(item->data(kIdRole).toLongLong());
        const bool shown = PrintMarks::inSeason(m, PrintMarks::Season(m_show->currentIndex()), year);
        // The items stand in the records' order.
        item->setHidden(!shown || (!find.isEmpty() && !find.matches(m_keys.value(i))));
    }
}

void Recipients::tickShown(bool on)
{
    for (int i = 0; i < m_list->count(); ++i)
        if (!m_list->item(i)->isHidden())
            m_list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void Recipients::tickOnlyShown()
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(m_list->item(i)->isHidden() ? Qt::Unchecked : Qt::Checked);
}

void Recipients::updateCount()
{
    int ticked = 0;
    for (int i = 0; i < m_list->count(); ++i)
        ticked += m_list->item(i)->checkState() == Qt::Checked;
    m_count->setText(QStringLiteral("%1 / %2 件を印刷").arg(ticked).arg(m_list->count()));
}
