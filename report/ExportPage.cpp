#include "report/ExportPage.h"

#include "platform/MsgBox.h"
#include "platform/Phrases.h"

#include "report/Folders.h"
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>

#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const std::pair<const char*, Exchange::Format> kFormats[] = {
    {"vCard 3.0（携帯電話・Google・iPhone 向け）", Exchange::VCard3},
    {"vCard 4.0", Exchange::VCard4},
    {"CSV（ぬ：住所録、UTF-8）", Exchange::OurCsv},
    {"CSV（ぬ：住所録、Shift_JIS）", Exchange::OurCsvCp932},
    {"Google 連絡先 CSV", Exchange::GoogleCsv},
    {"Outlook CSV（Shift_JIS）", Exchange::OutlookCsv},
    {"宛名職人 CSV（会社・連名・敬称）", Exchange::AtenaCsv},
    {"完成はがき CSV（Shift_JIS、連名・喪中）", Exchange::KanseiCsv},
    {"年賀状の宛名印刷 CSV（宛名印刷ツール・送受・喪中）", Exchange::NengaCsv},
    {"はがきデザインキット CSV（日本郵便、Shift_JIS）", Exchange::DesignKitCsv},
    {"カメラのキタムラ 宛名印刷 CSV（Shift_JIS）", Exchange::KitamuraCsv},
};

Message title(const QString& text, Message::Icon icon = Message::Information, Message::Buttons b = Message::Ok)
{
    return {text, icon, b, QStringLiteral("ぬ：住所録　書き出し")};
}

} // namespace

ExportPage::ExportPage(const QString& bookPath, const QString& password, std::function<Statement()> selection,
                       const Settings& settings, QWidget* parent)
    : QWidget(parent), m_bookPath(bookPath), m_password(password), m_selection(std::move(selection)),
      m_settings(settings)
{
    setObjectName(QStringLiteral("ExportPage"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("「印刷」のページで選んだ住所を、その順にファイルへ書き出します。"), this));
    auto* form = new QFormLayout;
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("Format"));
    for (const auto& [text, f] : kFormats)
        m_format->addItem(QString::fromUtf8(text), int(f));
    form->addRow(QStringLiteral("形式"), m_format);
    layout->addLayout(form);
    // Our CSV gives back every value exactly, so a value that a spreadsheet would run as a
    // formula (=, +, -, @) is written as it is; the other programs' CSVs make such values text.
    auto* note = new QLabel(this);
    Phrases::setWrapped(
        note, QStringLiteral("「ぬ：住所録 CSV」は取り込み直すためのものです。表計算ソフトで開くと、"
                             "＝や＋で始まる値が式として扱われることがあります。表計算ソフトで開くときは"
                             "Google 連絡先 CSV か Outlook CSV をお使いください（式にならないよう先頭に ' を付けます）。"));
    note->setObjectName(QStringLiteral("CsvNote"));
    layout->addWidget(note);
    // A card is no spreadsheet: the note is for the CSVs alone.
    const auto showNote = [this, note] {
        note->setVisible(format() != Exchange::VCard3 && format() != Exchange::VCard4);
    };
    connect(m_format, &QComboBox::currentIndexChanged, note, showNote);
    showNote();

    auto* readings = new QGroupBox(QStringLiteral("ふりがな（ｼﾒｲ）の書き方"), this);
    auto* col = new QVBoxLayout(readings);
    auto* group = new QButtonGroup(this);
    m_asStored = new QRadioButton(QStringLiteral("入力したまま"), readings);
    m_katakana = new QRadioButton(QStringLiteral("全角カタカナにする"), readings);
    auto* hiragana = new QRadioButton(QStringLiteral("ひらがなにする"), readings);
    m_asStored->setObjectName(QStringLiteral("AsStored"));
    m_katakana->setObjectName(QStringLiteral("Katakana"));
    hiragana->setObjectName(QStringLiteral("Hiragana"));
    for (QRadioButton* r : {m_asStored, m_katakana, hiragana}) {
        group->addButton(r);
        col->addWidget(r);
    }
    m_asStored->setChecked(true);
    layout->addWidget(readings);
    auto* go = new QPushButton(QStringLiteral("書き出す…"), this);
    go->setObjectName(QStringLiteral("Export"));
    go->setAutoDefault(false);
    connect(go, &QPushButton::clicked, this, &ExportPage::chooseFile);
    layout->addWidget(go, 0, Qt::AlignLeft);
    layout->addStretch();
}

Exchange::Format ExportPage::format() const
{
    return Exchange::Format(m_format->currentData().toInt());
}

BookExchange::ExportOutcome ExportPage::exportTo(const QString& path)
{
    const Kana::Form kana = m_asStored->isChecked()   ? Kana::AsStored
                            : m_katakana->isChecked() ? Kana::Katakana
                                                      : Kana::Hiragana;
    BookExchange::ExportOutcome o;
    for (bool utf8 : {false, true}) {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) {
            MsgBox::show(title(QStringLiteral("ファイルに書けませんでした。"), Message::Warning), this);
            return o;
        }
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        Exchange::Writer writer(format(), kana, utf8);
        writer.splitAddressesBy(BookExchange::postalSplitter());
        o = BookExchange::write(m_bookPath, m_password, m_selection(), writer, out);
        if (o.kind == BookExchange::ExportOutcome::Exported && out.commit()) {
            QString done = QStringLiteral("%1 件の住所を書き出しました。").arg(o.records);
            if (o.blank)
                done += QStringLiteral("（何も書かれていない %1 件は書き出していません）").arg(o.blank);
            if (const QString left = o.leftOutSaid(); !left.isEmpty())
                done += QStringLiteral("\r\n") + left;
            MsgBox::show(title(done + QStringLiteral("\r\n") + QDir::toNativeSeparators(path)), this);
            return o;
        }
        out.cancelWriting();
        if (o.kind != BookExchange::ExportOutcome::Refused)
            break;
        // Never a silent "?": the user decides whether the file may be UTF-8 instead.
        const Message ask =
            title(Message::lines({o.refused.message, QStringLiteral("Shift_JIS のかわりに UTF-8 で書き出しますか？"),
                                  QStringLiteral("（「いいえ」なら何も書き出しません）")}),
                  Message::Question, Message::YesNo);
        if (MsgBox::show(ask, this) != Message::AnsYes)
            return o;
    }
    if (o.kind != BookExchange::ExportOutcome::Exported)
        MsgBox::show(title(QStringLiteral("書き出せませんでした。"), Message::Warning), this);
    return o;
}

void ExportPage::chooseFile()
{
    const QString suffix = Exchange::suffixOf(format());
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("書き出し"),
        Folders::start(m_settings, Folders::Save) + QStringLiteral("/住所録.") + suffix,
        suffix == QLatin1String("vcf") ? QStringLiteral("vCard (*.vcf)") : QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    Folders::remember(m_settings, Folders::Save, path);
    exportTo(path);
}
