#include "print/AddressList.h"

#include "print/PdfPaper.h"

#include "print/AddressLayout.h"
#include "print/Clip.h"
#include "print/Postcard.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

namespace AddressList {

namespace {

constexpr qreal kPad = 1.0;         // mm inside each cell
constexpr qreal kHeadHeight = 14.0; // mm for the heading and the column titles
constexpr qreal kFootHeight = 8.0;  // mm for the page number

QFont listFont()
{
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPointSizeF(9);
    return f;
}

// The text laid out in lines no wider than `width`; returns the height used.
qreal layoutText(QTextLayout& l, qreal width)
{
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    l.setTextOption(o);
    l.beginLayout();
    qreal y = 0;
    for (QTextLine line = l.createLine(); line.isValid(); line = l.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    l.endLayout();
    return y;
}

constexpr int kPostal = 3;

// A field of the table by its column, or one of the list's own past them.
QString fieldOf(const Record& record, int field)
{
    if (field == kBusiness)
        return record.contact.details.business();
    if (field == kHousehold) {
        QStringList household;
        for (const Addressee::Member& m : record.contact.details.household)
            household << m.written();
        return household.join(QStringLiteral("・"));
    }
    return record.column(field);
}

// What a cell shows: the postal code written one way, the address and the rest broken at good
// places (never inside a katakana word: ミナトデザイ｜ン研究所 was), line breaks typed into a field
// kept.
QString cellText(const Record& record, const Column& column, const QFont& font, QPaintDevice* device, qreal mm)
{
    QString v = printedPart(fieldOf(record, column.field));
    if (column.field == kPostal)
        return postalText(v);
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QFontMetricsF metrics(font, device);
    QStringList lines;
    for (const QString& part : v.split(QLatin1Char('\n')))
        lines << AddressLayout::wrapAcross(part, (column.width - 2 * kPad) * mm,
                                           [&](const QString& t) { return metrics.horizontalAdvance(t); });
    return lines.join(QChar::LineSeparator);
}

} // namespace

const QList<Column>& available()
{
    static const QList<Column> c = {
        {1, QStringLiteral("ｼﾒｲ"), 34},           {2, QStringLiteral("氏名"), 34},
        {3, QStringLiteral("郵便番号"), 24},      {4, QStringLiteral("住所"), 84},
        {6, QStringLiteral("自宅TEL"), 28},       {7, QStringLiteral("携帯TEL"), 28},
        {8, QStringLiteral("自宅FAX"), 28},       {9, QStringLiteral("会社直通TEL"), 28},
        {10, QStringLiteral("会社内線番号"), 20}, {5, QStringLiteral("E-Mail"), 45},
        {11, QStringLiteral("予備１"), 30},       {12, QStringLiteral("予備２"), 30},
        {13, QStringLiteral("予備３"), 30},       {14, QStringLiteral("検索キー１"), 22},
        {15, QStringLiteral("検索キー２"), 22},   {kBusiness, QStringLiteral("勤務先"), 50},
        {kHousehold, QStringLiteral("連名"), 34},
    };
    return c;
}

QList<int> defaultFields()
{
    return {1, 2, 3, 4, 6, 7, 5};
}

QList<Column> columns(const QList<int>& fields, qreal pageWidth)
{
    QList<Column> out;
    qreal natural = 0;
    for (const Column& c : available())
        if ((fields.isEmpty() ? defaultFields() : fields).contains(c.field)) {
            out << c;
            natural += c.width;
        }
    for (Column& c : out)
        c.width *= pageWidth / natural;
    return out;
}

QString postalText(const QString& postal)
{
    const QString mark = Postcard::postalMark(postal);
    return mark.isEmpty() ? postal : mark;
}

void setUpPage(QPagedPaintDevice* device)
{
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(13, 12, 13, 12),
                                      QPageLayout::Millimeter));
}

Layout paginate(QPagedPaintDevice* device, const QList<Record>& records, const QList<int>& fields)
{
    Layout out;
    const qreal mm = device->logicalDpiX() / 25.4;
    const QRectF page = QRectF(device->pageLayout().paintRectPixels(device->logicalDpiX()));
    out.body = QRectF(0, kHeadHeight * mm, page.width(), page.height() - (kHeadHeight + kFootHeight) * mm);
    const QFont font(listFont(), device);
    const QList<Column> shown = columns(fields, page.width() / mm);
    qreal y = out.body.top();
    int pageNo = 0;
    for (qsizetype r = 0; r < records.size(); ++r) {
        qreal h = QFontMetricsF(font, device).height();
        for (const Column& c : shown) {
            QTextLayout l(cellText(records[r], c, font, device, mm), font, device);
            h = std::max(h, layoutText(l, (c.width - 2 * kPad) * mm));
        }
        h += 2 * kPad * mm;
        // A row taller than a whole page still gets a page of its own rather than being split.
        if (y + h > out.body.bottom() && y > out.body.top()) {
            ++pageNo;
            y = out.body.top();
        }
        out.rows << Row{int(r), pageNo, QRectF(0, y, page.width(), h)};
        y += h;
    }
    out.pages = records.isEmpty() ? 0 : pageNo + 1;
    return out;
}

bool render(QPagedPaintDevice* device, const QList<Record>& records, const QString& heading, const QList<int>& fields)
{
    const Layout layout = paginate(device, records, fields);
    if (layout.pages == 0)
        return false;
    QPainter p;
    if (!p.begin(device))
        return false;
    p.translate(0, PdfPaper::shift(device));
    const qreal mm = device->logicalDpiX() / 25.4;
    const QFont font(listFont(), device);
    QFont big(font);
    big.setPointSizeF(14);
    const qreal width = layout.body.width();
    const QList<Column> shown = columns(fields, width / mm);
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy年M月d日"));

    auto drawHead = [&](int pageNo) {
        p.setFont(big);
        p.drawText(QRectF(0, 0, width, 7 * mm), Qt::AlignLeft | Qt::AlignVCenter, heading);
        p.setFont(font);
        p.drawText(QRectF(0, 0, width, 7 * mm), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1　%2 件").arg(date).arg(records.size()));
        qreal x = 0;
        const QRectF titles(0, 8 * mm, width, (kHeadHeight - 8) * mm);
        p.fillRect(titles, QColor(225, 225, 225));
        for (const Column& c : shown) {
            p.drawText(QRectF(x + kPad * mm, titles.top(), (c.width - 2 * kPad) * mm, titles.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, c.title);
            x += c.width * mm;
        }
        p.drawText(QRectF(0, layout.body.bottom(), width, kFootHeight * mm), Qt::AlignCenter,
                   QStringLiteral("%1 / %2").arg(pageNo + 1).arg(layout.pages));
    };

    int page = -1;
    for (const Row& row : layout.rows) {
        if (row.page != page) {
            if (page >= 0 && !device->newPage())
                return false;
            page = row.page;
            drawHead(page);
        }
        qreal x = 0;
        for (const Column& c : shown) {
            QTextLayout l(cellText(records[row.record], c, font, device, mm), font, device);
            layoutText(l, (c.width - 2 * kPad) * mm);
            l.draw(&p, QPointF(x + kPad * mm, row.rect.top() + kPad * mm));
            x += c.width * mm;
        }
        p.setPen(QPen(QColor(160, 160, 160), 0));
        p.drawLine(QPointF(0, row.rect.bottom()), QPointF(width, row.rect.bottom()));
        p.setPen(Qt::black);
    }
    return p.end();
}

} // namespace AddressList
