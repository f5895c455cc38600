// Japan Post's boxes for the postal code on a card and an envelope, and the digits in them.
#include "print/CardSheet.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Postcard {

void drawDigits(QPainter& p, qreal mm, const QString& digits, const std::function<QRectF(int)>& box, qreal heightMm)
{
    // A plain face, easy to read, easy for the sorting machines, no slashed zero. Not made bold:
    // there is no bold of it, and the one made up is drawn wider on one side than its measure.
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    // Each digit set as high as asked, but its ink never nearer than 0.3 mm to the inner edge of
    // its box's line (0.15 mm inside the box), and centred by its ink, not by the face's ascent
    // and advance.
    constexpr qreal kMeasure = 1000, kClear = 0.15 + 0.3 + 0.05;
    f.setPixelSize(int(kMeasure));
    // The same for every card: measured once.
    static const QRectF tallest = [&f] {
        const QFontMetricsF measure(f);
        QRectF all;
        for (char d = '0'; d <= '9'; ++d)
            all |= measure.tightBoundingRect(QString(QLatin1Char(d)));
        return all;
    }();
    const QRectF first = box(0);
    const qreal scale = std::min({heightMm / 0.72 * mm / kMeasure, (first.width() - 2 * kClear) * mm / tallest.width(),
                                  (first.height() - 2 * kClear) * mm / tallest.height()});
    f.setPixelSize(std::max(1, int(kMeasure * scale)));
    p.setFont(f);
    const QFontMetricsF metrics(f, p.device());
    for (int i = 0; i < digits.size(); ++i) {
        const QRectF b = box(i);
        const QString digit = digits.mid(i, 1);
        const QRectF ink = metrics.tightBoundingRect(digit);
        const QPointF centre = b.center() * mm;
        p.drawText(QPointF(centre.x() - ink.center().x(), centre.y() - ink.center().y()), digit);
    }
}

void drawBoxes(QPainter& p, qreal mm, Kind kind, bool sender)
{
    p.setPen(QPen(QColor(220, 0, 0), 0.3 * mm));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 7; ++i) {
        const QRectF b = digitBox(i, kind);
        p.drawRect(QRectF(b.x() * mm, b.y() * mm, b.width() * mm, b.height() * mm));
        if (sender) {
            const QRectF s = senderBox(i);
            p.drawRect(QRectF(s.x() * mm, s.y() * mm, s.width() * mm, s.height() * mm));
        }
    }
    p.setPen(Qt::black);
}

QString fullWidthPostal(const QString& digits)
{
    QString out = QStringLiteral("〒");
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i == 3)
            out += QChar(0xFF0D);
        out += QChar(char16_t(digits[i].unicode() + 0xFEE0));
    }
    return out;
}

QRectF digitBox(int index, Kind kind)
{
    return {kBoxLeft[index] + sheetOf(kind).shift, kBoxTop, kBoxWidth, kBoxHeight};
}

QRectF senderBox(int index)
{
    return {kSenderBoxLeft[index], kSenderBoxTop, kSenderBoxWidth, kSenderBoxHeight};
}

namespace {

QString digitsOf(const QString& text)
{
    QString digits;
    for (QChar c : text.normalized(QString::NormalizationForm_KC))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}

} // namespace

QString postalDigits(const QString& postalCode)
{
    // Any other number of digits in the boxes is another code to the sorting machines.
    const QString digits = digitsOf(postalCode);
    return digits.size() == 7 ? digits : QString();
}

QString postalMark(const QString& postalCode)
{
    const QString digits = digitsOf(postalCode);
    return digits.size() == 7 ? QStringLiteral("〒") + digits.left(3) + QLatin1Char('-') + digits.mid(3) : QString();
}

} // namespace Postcard
