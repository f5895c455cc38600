#include "report/ImportPage.h"

#include "windows/AddresseeDialog.h"
#include "report/DuplicatesDialog.h"

#include "base/FileOps.h"
#include "exchange/Exchange.h"
#include "platform/Phrases.h"
#include "platform/MsgBox.h"
#include "postal/PostalData.h"
#include "reading/NameReading.h"
#include "store/Addressee.h"
#include "store/BookMessages.h"
#include "store/Database.h"
#include "store/ReadingFill.h"
#include "sync/SyncStore.h"

#include "report/Folders.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>

namespace {

const char* const kShown[] = {"ｼﾒｲ",     "氏名",    "郵便番号", "住所",        "E-Mail",
                              "自宅TEL", "携帯TEL", "自宅FAX",  "会社直通TEL", "会社内線番号",
                              "予備１",  "予備２",  "予備３",   "検索キー１",  "検索キー２"};

// The preview's columns: the fields, with the reading suggested for a contact without one after
// its ｼﾒｲ, and the company and the household after the name.
constexpr int kGuessColumn = 1;
constexpr int kDetailsColumn = 3;
int columnOf(int field)
{
    return field == Contact::Reading ? 0 : field == Contact::Name ? 2 : field + 3;
}

// The reading to put into a contact brought in without one.
QString guessed(const Contact& c)
{
    return c[Contact::Reading].trimmed().isEmpty() ? NameReading::suggest(c[Contact::Name]) : QString();
}

Message titled(const QString& text, Message::Icon icon = Message::Information)
{
    return {text, icon, Message::Ok, QStringLiteral("ぬ：住所録　取り込み")};
}

QTableWidget* table(QWidget* parent, const QString& name, const QStringList& headings)
{
    auto* t = new QTableWidget(0, int(headings.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headings);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->setWordWrap(false);
    return t;
}

} // namespace

ImportPage::ImportPage(const QString& bookPath, const QString& password, const Settings& settings, QWidget* parent)
    : QWidget(parent), m_bookPath(bookPath), m_password(password), m_settings(settings)
{
    setObjectName(QStringLiteral("ImportPage"));
    auto* layout = new QVBoxLayout(this);
    auto* choose = new QPushButton(QStringLiteral("ファイルを選ぶ…"), this);
    choose->setObjectName(QStringLiteral("Choose"));
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &ImportPage::chooseFile);
    // Duplicates already in the book (from earlier imports, or typed twice) are merged here too.
    auto* duplicates = new QPushButton(QStringLiteral("住所録の重複を探す…"), this);
    duplicates->setObjectName(QStringLiteral("FindDuplicates"));
    duplicates->setAutoDefault(false);
    connect(duplicates, &QPushButton::clicked, this, [this] {
        DuplicatesDialog dialog(m_bookPath, m_password, this);
        connect(&dialog, &DuplicatesDialog::merged, this, &ImportPage::imported);
        dialog.exec();
    });
    // Records typed or brought in earlier without a reading sort last and are not found by it.
    auto* readings = new QPushButton(QStringLiteral("ｼﾒｲのない住所に読みを入れる…"), this);
    readings->setObjectName(QStringLiteral("FillReadings"));
    readings->setAutoDefault(false);
    connect(readings, &QPushButton::clicked, this, &ImportPage::fillBookReadings);
    auto* top = new QHBoxLayout;
    top->addWidget(choose);
    top->addWidget(duplicates);
    top->addWidget(readings);
    top->addStretch();
    layout->addLayout(top);
    m_summary =
        new QLabel(QStringLiteral("携帯電話や Web メールから書き出した vCard（.vcf）か CSV を選んでください。"), this);
    m_summary->setObjectName(QStringLiteral("Summary"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    QStringList headings;
    for (const char* h : kShown)
        headings << QString::fromUtf8(h);
    // What a postcard program's list or a phone's card says of the company and the household,
    // beside the name it belongs to.
    headings.insert(Contact::Name + 1, QStringLiteral("連名"));
    headings.insert(Contact::Name + 1, QStringLiteral("勤務先"));
    headings.insert(kGuessColumn, QStringLiteral("読み（推定）"));
    layout->addWidget(new QLabel(QStringLiteral("取り込まれる内容（最初の 10 件）"), this));
    m_preview = table(this, QStringLiteral("Preview"), headings);
    layout->addWidget(m_preview, 2);
    layout->addWidget(new QLabel(QStringLiteral("住所録に項目のない値（どこに入れるか選べます）"), this));
    m_extras = table(this, QStringLiteral("Extras"),
                     {QStringLiteral("項目"), QStringLiteral("件数"), QStringLiteral("入れる先")});
    layout->addWidget(m_extras, 1);
    layout->addWidget(
        new QLabel(QStringLiteral("住所録にすでにあるらしい住所（氏名と住所、またはｼﾒｲと電話番号が同じ）"), this));
    m_lookAlikes = table(this, QStringLiteral("LookAlikes"),
                         {QStringLiteral("追加する"), QStringLiteral("取り込む住所"), QStringLiteral("住所録の住所")});
    // The two sides' names and addresses share the width.
    m_lookAlikes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_lookAlikes->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(m_lookAlikes, 1);
    // An empty postal code filled from the address where its town has one code.
    m_fillPostal = new QCheckBox(this);
    m_fillPostal->setObjectName(QStringLiteral("FillPostal"));
    layout->addWidget(m_fillPostal);
    setPostalData(PostalData::installedPath());
    m_fillReadings = new QCheckBox(this);
    m_fillReadings->setObjectName(QStringLiteral("GuessReadings"));
    QString noDictionary;
    const bool canRead = NameReading::available(&noDictionary);
    m_fillReadings->setEnabled(canRead);
    m_fillReadings->setChecked(canRead);
    m_fillReadings->setText(canRead ? QStringLiteral("ｼﾒｲのない住所に、氏名から推定した読み（読み（推定）の列）を入れる")
                                    : QStringLiteral("ｼﾒｲのない住所に読みを入れる：") + noDictionary);
    layout->addWidget(m_fillReadings);
    m_import = new QPushButton(QStringLiteral("取り込む"), this);
    m_import->setObjectName(QStringLiteral("Import"));
    m_import->setAutoDefault(false);
    m_import->setEnabled(false);
    connect(m_import, &QPushButton::clicked, this, &ImportPage::importNow);
    // The company, title and household of an address just brought in, where the file had none.
    m_details = new QPushButton(QStringLiteral("宛名の詳細(&D)…"), this);
    m_details->setObjectName(QStringLiteral("Details"));
    m_details->setAutoDefault(false);
    m_details->setEnabled(false);
    connect(m_details, &QPushButton::clicked, this, &ImportPage::editDetails);
    connect(m_preview, &QTableWidget::currentCellChanged, this,
            [this](int row) { m_details->setEnabled(m_imported.contains(row)); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_import);
    buttons->addWidget(m_details);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void ImportPage::setPostalData(const QString& path)
{
    m_postalPath = path;
    PostalData& data = PostalData::at(path);
    m_fillPostal->setEnabled(data.available());
    m_fillPostal->setChecked(data.available());
    m_fillPostal->setText(
        data.available()
            ? QStringLiteral("郵便番号のない住所に、町名で一つに決まる郵便番号を入れる（日本郵便のデータ）")
            : QStringLiteral("郵便番号のない住所に郵便番号を入れる：%1").arg(data.unavailable()));
}

void ImportPage::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("取り込むファイル"), Folders::start(m_settings, Folders::Open),
        QStringLiteral("vCard と CSV (*.vcf *.vcard *.csv *.txt);;すべて (*)"));
    if (path.isEmpty())
        return;
    Folders::remember(m_settings, Folders::Open, path);
    load(path);
}

namespace {

// 氏名（住所）from the fields after the identifier, for the look-alike list.
QString nameAndAddress(const QStringList& fields)
{
    const QString name = fields.value(Contact::Name), address = fields.value(Contact::Address).simplified();
    return address.isEmpty() ? name : QStringLiteral("%1（%2）").arg(name, address.left(40));
}

} // namespace

ReadResult ImportPage::readFile(const std::function<void(int, Contact&&)>& take) const
{
    QFile f(m_file);
    if (!FileOps::isRegular(m_file) || !f.open(QIODevice::ReadOnly)) {
        ReadResult r;
        r.fatal = true;
        r.issues.append({0,
                         0,
                         {},
                         Issue::Error,
                         QFileInfo::exists(m_file) && !FileOps::isRegular(m_file)
                             ? QStringLiteral("普通のファイルではないので、読めません。")
                             : QStringLiteral("ファイルを開けませんでした。")});
        return r;
    }
    int at = 0;
    return Exchange::read(f, [&](Contact&& c) { take(at++, std::move(c)); });
}

bool ImportPage::load(const QString& path)
{
    m_file = path;
    m_alike.clear();
    m_alikeAt.clear();
    m_alikeFile.clear();
    m_alikeBook.clear();
    // One pass for the preview; the contacts themselves are read again when they are added, so a
    // long file is never held whole.
    Database::Failure why;
    const auto db = Database::open(m_bookPath, m_password, Database::Shared, &why);
    const std::optional<BookExchange::LookAlikes> alike =
        db ? std::optional<BookExchange::LookAlikes>(std::in_place, *db) : std::nullopt;
    QList<Contact> first;
    QMap<QString, int> labels;
    m_read = readFile([&](int at, Contact&& c) {
        for (const auto& [label, value] : c.extras)
            ++labels[label];
        if (alike)
            if (const qint64 id = alike->of(c)) {
                m_alike << id;
                m_alikeAt << at;
                m_alikeFile << nameAndAddress(c.fields);
                Contact there;
                bool found = false;
                m_alikeBook << (db && SyncStore(*db).record(id, &there, &found) && found ? nameAndAddress(there.fields)
                                                                                         : QString());
            }
        if (first.size() < 10)
            first << std::move(c);
    });
    m_read.contacts = first;
    m_extraLabels = labels.keys();
    showPreview(labels);
    if (m_read.fatal) {
        QStringList why;
        for (const Issue& i : m_read.issues)
            why << i.message;
        MsgBox::show(titled(Message::lines(why << QStringLiteral("何も取り込んでいません。")), Message::Warning), this);
        return false;
    }
    return true;
}

void ImportPage::editDetails()
{
    const qint64 id = m_imported.value(m_preview->currentRow());
    if (!id)
        return;
    auto db = Database::open(m_bookPath, m_password, Database::Shared);
    if (!db) {
        MsgBox::show(titled(QStringLiteral("住所録を開けませんでした。"), Message::Warning), this);
        return;
    }
    const Addressee::Details before = Addressee::load(*db).value(id);
    const QTableWidgetItem* name = m_preview->item(m_preview->currentRow(), columnOf(Contact::Name));
    AddresseeDialog dialog(name ? name->text() : QString(), before, this);
    if (dialog.exec() != QDialog::Accepted || dialog.details() == before)
        return;
    QString error;
    if (!Addressee::save(*db, {{id, dialog.details()}}, &error))
        MsgBox::show(titled(QStringLiteral("宛名の詳細を保存できませんでした。") + error, Message::Warning), this);
}

void ImportPage::showPreview(const QMap<QString, int>& labels)
{
    const QList<Contact>& cs = m_read.contacts;
    QString remarks;
    for (const QString& r : m_read.remarks())
        remarks += QStringLiteral("　") + r;
    Phrases::setWrapped(m_summary, m_read.fatal ? QStringLiteral("このファイルは取り込めません。")
                                    : QStringLiteral("形式：%1　文字コード：%2　%3 件（読めなかったもの %4 件）")
                                              .arg(m_read.format, m_read.encoding)
                                              .arg(m_read.read)
                                              .arg(m_read.unreadable) +
                                          remarks);
    m_imported.clear();
    m_details->setEnabled(false);
    m_preview->setRowCount(int(cs.size()));
    for (int r = 0; r < m_preview->rowCount(); ++r) {
        for (int f = 0; f < Contact::FieldCount; ++f)
            m_preview->setItem(r, columnOf(f), new QTableWidgetItem(cs[r].fields[f].left(200)));
        m_preview->setItem(r, kGuessColumn, new QTableWidgetItem(guessed(cs[r])));
        const Addressee::Details& d = cs[r].details;
        QStringList members;
        for (const Addressee::Member& m : d.household)
            members << m.written() + m.honorific;
        m_preview->setItem(r, kDetailsColumn, new QTableWidgetItem(d.business()));
        m_preview->setItem(r, kDetailsColumn + 1, new QTableWidgetItem(members.join(QStringLiteral("・"))));
    }
    m_extras->setRowCount(int(m_extraLabels.size()));
    for (int r = 0; r < m_extraLabels.size(); ++r) {
        m_extras->setItem(r, 0, new QTableWidgetItem(m_extraLabels[r]));
        m_extras->setItem(r, 1, new QTableWidgetItem(QString::number(labels.value(m_extraLabels[r]))));
        auto* where = new QComboBox(m_extras);
        where->addItems({QStringLiteral("取り込まない"), QStringLiteral("予備１"), QStringLiteral("予備２"),
                         QStringLiteral("予備３")});
        m_extras->setCellWidget(r, 2, where);
    }
    m_lookAlikes->setRowCount(0);
    m_lookAlikes->setRowCount(int(m_alike.size()));
    for (int r = 0; r < m_alike.size(); ++r) {
        m_lookAlikes->setCellWidget(r, 0, new QCheckBox(m_lookAlikes));
        // Which person each side is, not only where: the user decides from the names.
        m_lookAlikes->setItem(
            r, 1, new QTableWidgetItem(QStringLiteral("%1 件目　%2").arg(m_alikeAt[r] + 1).arg(m_alikeFile.value(r))));
        m_lookAlikes->setItem(
            r, 2, new QTableWidgetItem(QStringLiteral("ID %1　%2").arg(m_alike[r]).arg(m_alikeBook.value(r))));
    }
    m_import->setEnabled(!m_read.fatal && m_read.read > 0);
}

Contact ImportPage::prepared(Contact c) const
{
    for (int r = 0; r < m_extraLabels.size(); ++r) {
        auto* where = qobject_cast<QComboBox*>(m_extras->cellWidget(r, 2));
        if (!where || where->currentIndex() == 0)
            continue;
        QString& field = c.fields[Contact::Spare1 + where->currentIndex() - 1];
        for (const auto& [label, value] : c.extras)
            if (label == m_extraLabels[r])
                field = field.isEmpty() ? value : field + QStringLiteral("、") + value;
    }
    return c;
}

BookExchange::ImportOutcome ImportPage::importNow()
{
    BookExchange::ImportOutcome o;
    QSet<int> skip;
    for (int r = 0; r < m_lookAlikes->rowCount(); ++r)
        if (auto* add = qobject_cast<QCheckBox*>(m_lookAlikes->cellWidget(r, 0)); add && !add->isChecked())
            skip.insert(m_alikeAt[r]);
    Database::Failure why;
    auto db = Database::open(m_bookPath, m_password, Database::Shared, &why);
    if (!db) {
        MsgBox::show(titled(QStringLiteral("住所録を開けませんでした。"), Message::Warning), this);
        return o;
    }
    QProgressDialog progress(QStringLiteral("取り込んでいます…"), QStringLiteral("キャンセル"), 0, m_read.read, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    BookExchange::Importer importer(*db);
    QHash<int, qint64> added;
    PostalData* postal = m_fillPostal->isChecked() ? &PostalData::at(m_postalPath) : nullptr;
    const bool readings = m_fillReadings->isChecked();
    int filled = 0, read = 0;
    const ReadResult again = readFile([&](int at, Contact&& c) {
        if (at % 200 == 0) {
            progress.setValue(at);
            QApplication::processEvents();
        }
        if (progress.wasCanceled() || skip.contains(at))
            return;
        const int place = at;
        Contact ready = prepared(std::move(c));
        if (postal && ready[Contact::Postal].trimmed().isEmpty())
            if (const QString code = postal->onlyCodeOf(ready[Contact::Address]); !code.isEmpty()) {
                ready[Contact::Postal] = code;
                ++filled;
            }
        if (readings)
            if (const QString r = guessed(ready); !r.isEmpty()) {
                ready[Contact::Reading] = r;
                ++read;
            }
        if (importer.add(ready) && place < m_preview->rowCount())
            added.insert(place, importer.lastAdded());
    });
    o.cancelled = progress.wasCanceled();
    progress.reset();
    if (o.cancelled) {
        MsgBox::show(titled(QStringLiteral("取り込みを取り消しました。住所録は元のままです。")), this);
        return o;
    }
    if (again.fatal || !importer.commit()) {
        o.error = importer.error().isEmpty() ? QStringLiteral("failed") : importer.error();
        MsgBox::show(titled(again.fatal ? QStringLiteral("取り込めませんでした。住所録は元のままです。")
                                        : BookMessages::importFailed(importer.errorCode(), importer.error()),
                            Message::Warning),
                     this);
        return o;
    }
    o.added = importer.added();
    m_imported = added;
    m_details->setEnabled(m_imported.contains(m_preview->currentRow()));
    QString done = QStringLiteral("取り込みました。追加 %1 件、飛ばした %2 件、読めなかった %3 件。")
                       .arg(o.added)
                       .arg(skip.size())
                       .arg(m_read.unreadable);
    if (postal)
        done += QStringLiteral("郵便番号を住所から入れたもの %1 件。").arg(filled);
    if (readings)
        done += QStringLiteral("読みを推定して入れたもの %1 件。").arg(read);
    MsgBox::show(titled(done), this);
    if (o.added > 0)
        emit imported();
    return o;
}

void ImportPage::fillBookReadings()
{
    QString why;
    if (!NameReading::available(&why)) {
        MsgBox::show(titled(why, Message::Warning), this);
        return;
    }
    auto db = Database::open(m_bookPath, m_password, Database::Shared);
    QList<ReadingFill::Suggestion> found;
    if (!db || !ReadingFill::missing(*db, NameReading::suggest, &found, &why)) {
        MsgBox::show(titled(QStringLiteral("住所録を読めませんでした。"), Message::Warning), this);
        return;
    }
    QStringList examples;
    int read = 0;
    for (const ReadingFill::Suggestion& s : found)
        if (!s.reading.isEmpty() && ++read <= 5)
            examples << QStringLiteral("　%1 → %2").arg(s.name, s.reading);
    if (read == 0) {
        MsgBox::show(titled(found.isEmpty() ? QStringLiteral("ｼﾒｲのない住所はありません。")
                                            : QStringLiteral("ｼﾒｲのない住所 %1 件のどれも、読みを推定できませんでした。")
                                                  .arg(found.size())),
                     this);
        return;
    }
    if (read > examples.size())
        examples << QStringLiteral("　ほか %1 件").arg(read - examples.size());
    const Message ask{Message::lines(QStringList{QStringLiteral("ｼﾒｲのない住所 %1 件のうち %2 件に、氏名から推定した読みを"
                                                                "入れます（推定できない %3 件はそのまま）。")
                                                     .arg(found.size())
                                                     .arg(read)
                                                     .arg(found.size() - read)}
                                     << examples << QStringLiteral("入れた読みは住所変更の画面で直せます。よろしいですか？")),
                      Message::Question, Message::YesNo, QStringLiteral("ぬ：住所録　取り込み")};
    if (MsgBox::show(ask, this) != Message::AnsYes)
        return;
    const int written = ReadingFill::write(*db, found, &why);
    if (written < 0) {
        MsgBox::show(titled(QStringLiteral("読みを入れられませんでした。住所録は元のままです。"), Message::Warning), this);
        return;
    }
    MsgBox::show(titled(QStringLiteral("%1 件に読みを入れました。").arg(written)), this);
    if (written > 0)
        emit imported();
}
