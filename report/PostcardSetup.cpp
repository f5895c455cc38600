#include "report/PostcardSetup.h"

#include "print/Typeface.h"

#include "print/PrintSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QStandardItemModel>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

QRadioButton* radio(QWidget* parent, const char* name, const QString& text, QButtonGroup* group)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::fromLatin1(name));
    group->addButton(r);
    return r;
}

// A pair of boxes in millimetres, named `name`X (右へ) and `name`Y (下へ).
void offsetBoxes(QWidget* parent, const char* name, QDoubleSpinBox** x, QDoubleSpinBox** y)
{
    *x = new QDoubleSpinBox(parent);
    *y = new QDoubleSpinBox(parent);
    (*x)->setObjectName(QString::fromLatin1(name) + QLatin1Char('X'));
    (*y)->setObjectName(QString::fromLatin1(name) + QLatin1Char('Y'));
    for (QDoubleSpinBox* b : {*x, *y}) {
        b->setRange(-10, 10);
        b->setSingleStep(0.5);
        b->setDecimals(1);
        b->setSuffix(QStringLiteral(" mm"));
    }
}

} // namespace

void PostcardSetup::fitWidth(int width)
{
    const int both = m_style->sizeHint().width() + m_columns->spacing() + m_sender->sizeHint().width();
    const auto direction = width >= both ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_columns->direction() != direction)
        m_columns->setDirection(direction);
}

PostcardSetup::PostcardSetup(Settings& settings, QWidget* parent) : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("PostcardSetup"));
    auto* columns = m_columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);

    auto* style = m_style = new QGroupBox(QStringLiteral("宛名の書き方"), this);
    auto* form = new QFormLayout(style);
    m_honorific = new QComboBox(style);
    m_honorific->setObjectName(QStringLiteral("Honorific"));
    for (const QString& h : PrintSettings::honorifics())
        m_honorific->addItem(h == QLatin1String("none") ? QStringLiteral("なし") : h, h);
    form->addRow(QStringLiteral("敬称"), m_honorific);
    // The typeface, from the faces Debian packages; one not installed is offered with its package.
    m_face = new QComboBox(style);
    m_face->setObjectName(QStringLiteral("Face"));
    for (const Typeface::Face& f : Typeface::all()) {
        const bool there = Typeface::installed(f);
        m_face->addItem(there ? f.name : QStringLiteral("%1（%2 がありません）").arg(f.name, f.package), f.key);
        if (!there)
            if (auto* model = qobject_cast<QStandardItemModel*>(m_face->model()))
                model->item(m_face->count() - 1)->setEnabled(false);
    }
    form->addRow(QStringLiteral("書体"), m_face);
    auto* numbers = new QButtonGroup(this);
    auto* kanji = radio(style, "KanjiNumbers", QStringLiteral("漢数字（一〇）"), numbers);
    m_tens = radio(style, "TensNumbers", QStringLiteral("漢数字（十）"), numbers);
    m_tens->setToolTip(QStringLiteral("十一丁目、二十番地のように２けたまでの数に十を使って書きます（３けた以上と０で始"
                                      "まる数は一〇二号室のように一字ずつ）。"));
    m_arabic = radio(style, "ArabicNumbers", QStringLiteral("算用数字（２けたは横並び）"), numbers);
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(kanji);
    numberRow->addWidget(m_tens);
    numberRow->addWidget(m_arabic);
    form->addRow(QStringLiteral("数字"), numberRow);
    auto* latin = new QButtonGroup(this);
    auto* sideways = radio(style, "LatinSideways", QStringLiteral("横に倒す"), latin);
    m_upright = radio(style, "LatinUpright", QStringLiteral("一字ずつ立てる"), latin);
    m_across = radio(style, "LatinAcross", QStringLiteral("英字だけの宛名は横書き"), latin);
    m_across->setToolTip(
        QStringLiteral("住所も氏名も英字だけの宛名を横書きにします。ほかの宛名の英字は横に倒します。"));
    auto* latinRow = new QHBoxLayout;
    latinRow->addWidget(sideways);
    latinRow->addWidget(m_upright);
    latinRow->addWidget(m_across);
    form->addRow(QStringLiteral("英字"), latinRow);
    auto* adjust = new QHBoxLayout;
    offsetBoxes(style, "Offset", &m_offsetX, &m_offsetY);
    adjust->addWidget(new QLabel(QStringLiteral("右へ"), style));
    adjust->addWidget(m_offsetX);
    adjust->addWidget(new QLabel(QStringLiteral("下へ"), style));
    adjust->addWidget(m_offsetY);
    auto* test = new QPushButton(QStringLiteral("試し印刷…"), style);
    test->setObjectName(QStringLiteral("TestPage"));
    test->setAutoDefault(false);
    connect(test, &QPushButton::clicked, this, &PostcardSetup::testPageRequested);
    adjust->addWidget(test);
    m_printerName = new QLabel(style);
    form->addRow(QStringLiteral("位置の調整"), adjust);
    form->addRow(QString(), m_printerName);
    // Values written by hand into the settings file that cannot be read: said, not ignored.
    if (const QStringList bad = PrintSettings::unreadable(m_settings); !bad.isEmpty()) {
        auto* note = new QLabel(
            QStringLiteral("設定ファイルの値を既定に戻して使っています：\n") + bad.join(QLatin1Char('\n')), style);
        note->setObjectName(QStringLiteral("SettingsNote"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: #b00000"));
        form->addRow(note);
    }
    columns->addWidget(style);

    auto* sender = m_sender = new QGroupBox(QStringLiteral("差出人"), this);
    auto* senderForm = new QFormLayout(sender);
    m_senderName = new QLineEdit(sender);
    m_senderPostal = new QLineEdit(sender);
    m_senderAddress = new QLineEdit(sender);
    m_senderName->setObjectName(QStringLiteral("SenderName"));
    m_senderPostal->setObjectName(QStringLiteral("SenderPostal"));
    m_senderAddress->setObjectName(QStringLiteral("SenderAddress"));
    senderForm->addRow(QStringLiteral("氏名"), m_senderName);
    senderForm->addRow(QStringLiteral("郵便番号"), m_senderPostal);
    senderForm->addRow(QStringLiteral("住所"), m_senderAddress);
    m_senderBoxes = new QCheckBox(QStringLiteral("はがきに差出人の郵便番号枠がある"), sender);
    m_senderBoxes->setObjectName(QStringLiteral("SenderBoxes"));
    senderForm->addRow(m_senderBoxes);
    // The sender's lines alone, beyond the adjustment of the whole card (its boxes stay put).
    offsetBoxes(sender, "SenderOffset", &m_senderX, &m_senderY);
    senderForm->addRow(QStringLiteral("位置 右へ"), m_senderX);
    senderForm->addRow(QStringLiteral("下へ"), m_senderY);
    columns->addWidget(sender);

    m_loading = true;
    const Postcard::Options o = PrintSettings::load(settings, QString());
    m_honorific->setCurrentIndex(std::max(0, int(PrintSettings::honorifics().indexOf(o.honorific))));
    m_face->setCurrentIndex(std::max(0, m_face->findData(o.face)));
    (o.style.arabicNumbers ? m_arabic : o.style.tensNumbers ? m_tens : kanji)->setChecked(true);
    (o.style.latinAcross ? m_across : o.style.latinSideways ? sideways : m_upright)->setChecked(true);
    m_senderName->setText(o.sender.name);
    m_senderPostal->setText(o.sender.postal);
    m_senderAddress->setText(o.sender.address);
    m_senderBoxes->setChecked(o.senderBoxes);
    m_loading = false;
    setPrinter(QString());

    connect(m_honorific, &QComboBox::currentIndexChanged, this, &PostcardSetup::save);
    connect(m_face, &QComboBox::currentIndexChanged, this, &PostcardSetup::save);
    for (QRadioButton* r : {kanji, m_tens, m_arabic, sideways, m_upright, m_across})
        connect(r, &QRadioButton::toggled, this, &PostcardSetup::save);
    for (QLineEdit* e : {m_senderName, m_senderPostal, m_senderAddress})
        connect(e, &QLineEdit::textChanged, this, &PostcardSetup::save);
    connect(m_senderBoxes, &QCheckBox::toggled, this, &PostcardSetup::save);
    for (QDoubleSpinBox* b : {m_offsetX, m_offsetY, m_senderX, m_senderY})
        connect(b, &QDoubleSpinBox::valueChanged, this, &PostcardSetup::save);
}

void PostcardSetup::setPrinter(const QString& printer)
{
    m_printer = printer;
    showOffsets();
}

void PostcardSetup::setKind(Postcard::Kind kind, bool back)
{
    m_kind = kind;
    m_back = back && kind != Postcard::Card;
    showOffsets();
}

void PostcardSetup::showOffsets()
{
    m_loading = true;
    const Postcard::Options o = PrintSettings::load(m_settings, m_printer, m_kind, m_back);
    m_offsetX->setValue(o.offset.x());
    m_offsetY->setValue(o.offset.y());
    m_senderX->setValue(o.senderOffset.x());
    m_senderY->setValue(o.senderOffset.y());
    const QString on = (m_kind == Postcard::Envelope3   ? QStringLiteral("長形3号封筒")
                        : m_kind == Postcard::Envelope4 ? QStringLiteral("長形4号封筒")
                                                        : QStringLiteral("はがき")) +
                       (m_back ? QStringLiteral("の裏面") : QString());
    m_printerName->setText(m_printer.isEmpty() ? QStringLiteral("（%1、PDF に保存するとき）").arg(on)
                                               : QStringLiteral("（%1、プリンター：%2）").arg(on, m_printer));
    m_loading = false;
}

Postcard::Options PostcardSetup::options(const QString& printer, Postcard::Kind kind, bool back) const
{
    return PrintSettings::load(m_settings, printer, kind, back);
}

void PostcardSetup::save()
{
    if (m_loading)
        return;
    Postcard::Options o;
    o.honorific = m_honorific->currentData().toString();
    o.face = m_face->currentData().toString();
    o.style.arabicNumbers = m_arabic->isChecked();
    o.style.tensNumbers = m_tens->isChecked();
    o.style.latinSideways = !m_upright->isChecked();
    o.style.latinAcross = m_across->isChecked();
    o.sender = {m_senderName->text(), m_senderPostal->text(), m_senderAddress->text()};
    o.senderBoxes = m_senderBoxes->isChecked();
    o.offset = QPointF(m_offsetX->value(), m_offsetY->value());
    o.senderOffset = QPointF(m_senderX->value(), m_senderY->value());
    o.back = m_back;
    PrintSettings::save(m_settings, o, m_printer, m_kind);
}
