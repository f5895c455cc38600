#include "report/Recipients.h"

#include "exchange/Kana.h"
#include "startup/Settings.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kIdRole = Qt::UserRole, kFindRole = Qt::UserRole + 1;

// Readings match whether typed in hiragana, katakana or half-width kana.
QString searchable(const QString& text)
{
    return Kana::convert(text, Kana::Hiragana).toCaseFolded().remove(QLatin1Char(' ')).remove(QChar(0x3000));
}

} // namespace

Recipients::Recipients(const QList<QStringList>& records, const QSet<qint64>& excluded, QWidget* parent)
    : QDialog(parent), m_elsewhere(excluded)
{
    setObjectName(QStringLiteral("Recipients"));
    setWindowTitle(QStringLiteral("印刷する宛先の選択"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("Search"));
    m_search->setPlaceholderText(QStringLiteral("ｼﾒｲ・氏名で探す"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, &Recipients::filter);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List"));
    for (const QStringList& r : records) {
        const qint64 id = r.value(0).toLongLong();
        QString text = r.value(2).simplified();
        if (!r.value(1).isEmpty())
            text += QStringLiteral("（%1）").arg(r.value(1).simplified());
        const QString address = r.value(4).simplified();
        if (!address.isEmpty())
            text += QStringLiteral("　") + address.left(40);
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(kIdRole, id);
        item->setData(kFindRole, searchable(r.value(1)) + QChar(0) + searchable(r.value(2)));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(m_elsewhere.remove(id) ? Qt::Unchecked : Qt::Checked);
    }
    connect(m_list, &QListWidget::itemChanged, this, &Recipients::updateCount);
    auto* all = new QPushButton(QStringLiteral("すべて選ぶ"), this);
    all->setObjectName(QStringLiteral("All"));
    auto* none = new QPushButton(QStringLiteral("すべて外す"), this);
    none->setObjectName(QStringLiteral("None"));
    for (QPushButton* b : {all, none})
        b->setAutoDefault(false);
    connect(all, &QPushButton::clicked, this, [this] { tickShown(true); });
    connect(none, &QPushButton::clicked, this, [this] { tickShown(false); });
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("Count"));
    auto* row = new QHBoxLayout;
    row->addWidget(all);
    row->addWidget(none);
    row->addStretch();
    row->addWidget(m_count);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_search);
    column->addWidget(m_list);
    column->addLayout(row);
    column->addWidget(box);
    resize(560, 480);
    updateCount();
}

QSet<qint64> Recipients::excluded() const
{
    QSet<qint64> out = m_elsewhere;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() != Qt::Checked)
            out.insert(m_list->item(i)->data(kIdRole).toLongLong());
    return out;
}

void Recipients::filter(const QString& text)
{
    const QString needle = searchable(text);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setHidden(!needle.isEmpty() && !item->data(kFindRole).toString().contains(needle));
    }
}

void Recipients::tickShown(bool on)
{
    for (int i = 0; i < m_list->count(); ++i)
        if (!m_list->item(i)->isHidden())
            m_list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void Recipients::updateCount()
{
    int ticked = 0;
    for (int i = 0; i < m_list->count(); ++i)
        ticked += m_list->item(i)->checkState() == Qt::Checked;
    m_count->setText(QStringLiteral("%1 / %2 件を印刷").arg(ticked).arg(m_list->count()));
}

QSet<qint64> Recipients::load(const Settings& settings)
{
    QSet<qint64> out;
    QString v;
    if (settings.get(QStringLiteral("NURABERP"), QStringLiteral("Print"), QStringLiteral("Excluded"), QString(), &v))
        for (const QString& n : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 id = n.toLongLong(&ok);
            if (ok)
                out.insert(id);
        }
    return out;
}

bool Recipients::save(Settings& settings, const QSet<qint64>& excluded)
{
    QList<qint64> ids(excluded.begin(), excluded.end());
    std::sort(ids.begin(), ids.end());
    QStringList v;
    for (qint64 id : ids)
        v << QString::number(id);
    return settings.save(QStringLiteral("NURABERP"), QStringLiteral("Print"), QStringLiteral("Excluded"),
                         v.join(QLatin1Char(',')));
}
