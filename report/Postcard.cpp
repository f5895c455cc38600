#include "report/Postcard.h"

#include "report/Clip.h"

#include "report/Vertical.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace Postcard {

namespace {

// Japan Post's recipient boxes: left edges and top, in mm from the card's top-left corner.
constexpr qreal kBoxLeft[7] = {44.3, 51.3, 58.3, 65.9, 72.7, 79.5, 86.3};
constexpr qreal kBoxTop = 12.0, kBoxWidth = 5.7, kBoxHeight = 8.0;

// Address: the right-hand block; name: the card's middle line.
constexpr qreal kAddressTop = 28.0, kAddressBottom = 116.0;
constexpr qreal kAddressFirstX = 92.0, kAddressSecondX = 84.0, kAddressEm = 5.2;
constexpr qreal kNameX = 50.0, kNameTop = 30.0, kNameBottom = 132.0, kNameEm = 9.0;

QFont mincho(qreal px)
{
    QFont f(QStringLiteral("ＭＳ Ｐ明朝"));
    f.setPixelSize(std::max(1, qRound(px)));
    return f;
}

// Splits a long address into two columns, at a blank where one falls within the first.
QPair<QString, QString> splitAddress(const QString& v, int perColumn)
{
    if (v.size() <= perColumn)
        return {v, QString()};
    const qsizetype blank = v.lastIndexOf(QChar(0x3000), perColumn);
    const qsizetype cut = blank > perColumn / 3 ? blank : perColumn;
    QString rest = v.mid(cut);
    while (rest.startsWith(QChar(0x3000)))
        rest.remove(0, 1);
    return {v.left(cut), rest};
}

} // namespace

QRectF digitBox(int index)
{
    return {kBoxLeft[index], kBoxTop, kBoxWidth, kBoxHeight};
}

QString postalDigits(const QString& postalCode)
{
    QString digits;
    for (QChar c : postalCode.normalized(QString::NormalizationForm_KC))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits.left(7);
}

void draw(QPainter& p, qreal mm, const QStringList& record, const Options& options)
{
    p.save();
    if (options.drawBoxes) {
        p.setPen(QPen(QColor(220, 0, 0), 0.3 * mm));
        for (int i = 0; i < 7; ++i) {
            const QRectF b = digitBox(i);
            p.drawRect(QRectF(b.x() * mm, b.y() * mm, b.width() * mm, b.height() * mm));
        }
    }
    p.setPen(Qt::black);
    QFont digitFont(QStringLiteral("ＭＳ ゴシック"));
    digitFont.setPixelSize(qRound(5.5 * mm));
    p.setFont(digitFont);
    const QString digits = postalDigits(printedPart(record.value(3)));
    for (int i = 0; i < digits.size(); ++i) {
        const QRectF b = digitBox(i);
        p.drawText(QRectF(b.x() * mm, b.y() * mm, b.width() * mm, b.height() * mm), Qt::AlignCenter, digits.mid(i, 1));
    }

    const QString address = Vertical::convert(printedPart(record.value(4)));
    const int perColumn = int((kAddressBottom - kAddressTop) / kAddressEm);
    const auto [first, second] = splitAddress(address, perColumn);
    const QFont addressFont = mincho(kAddressEm * mm);
    Vertical::drawColumn(p, first, QPointF(kAddressFirstX * mm, kAddressTop * mm), (kAddressBottom - kAddressTop) * mm,
                         addressFont);
    if (!second.isEmpty()) {
        // The continuation starts a little lower, as a hand-written address would.
        const qreal top = kAddressTop + 2 * kAddressEm;
        Vertical::drawColumn(p, second, QPointF(kAddressSecondX * mm, top * mm), (kAddressBottom - top) * mm,
                             addressFont);
    }

    const QString name = Vertical::convert(printedPart(record.value(2))) + QChar(0x3000) + QStringLiteral("様");
    Vertical::drawColumn(p, name, QPointF(kNameX * mm, kNameTop * mm), (kNameBottom - kNameTop) * mm,
                         mincho(kNameEm * mm));
    p.restore();
}

void setUpPage(QPagedPaintDevice* device)
{
    device->setPageLayout(QPageLayout(QPageSize(QSizeF(100, 148), QPageSize::Millimeter, QStringLiteral("はがき")),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

bool render(QPagedPaintDevice* device, const QList<QStringList>& records, const Options& options)
{
    if (records.isEmpty())
        return false;
    QPainter p;
    if (!p.begin(device))
        return false;
    const qreal mm = device->logicalDpiX() / 25.4;
    // The printable area may start inside the sheet; draw from the sheet's own corner.
    const QRect paint = device->pageLayout().paintRectPixels(device->logicalDpiX());
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0 && !device->newPage())
            return false;
        p.save();
        p.translate(-paint.topLeft());
        draw(p, mm, records[i], options);
        p.restore();
    }
    return p.end();
}

} // namespace Postcard
