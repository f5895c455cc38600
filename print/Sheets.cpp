#include "print/Sheets.h"

#include "print/PdfPaper.h"

#include "base/Settings.h"
#include "print/AddressLayout.h"
#include "print/Clip.h"
#include "print/Typeface.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace Sheets {

namespace {

constexpr qreal kFloorEm = 3.5;

QFont mincho()
{
    return Typeface::current();
}

// A line of cells left to right: the forms that vertical writing turns stand as they are.
// `narrow` below 1 sets the type 長体, each character that much narrower than it is high.
void drawLine(QPainter& p, const QList<Vertical::Cell>& cells, QPointF baselineLeft, qreal em, qreal mm,
              qreal narrow = 1)
{
    QFont f = mincho();
    f.setPixelSize(std::max(1, qRound(em * mm)));
    p.setFont(f);
    QString text;
    for (const Vertical::Cell& c : cells)
        text += c.kind == Vertical::Cell::Space ? QString(QChar(0x3000)) : c.text;
    // Numbers and Latin words written across read as typed: half-width digits, and the signs and
    // blanks next to them half-width too ("2-5-14", "Shibuya-ku, Tokyo").
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] >= QChar(0xFF10) && text[i] <= QChar(0xFF19))
            text[i] = QChar(u'0' + (text[i].unicode() - 0xFF10));
    const auto ascii = [&](qsizetype i) {
        return i >= 0 && i < text.size() && text[i].unicode() < 0x80 && text[i].isLetterOrNumber();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!ascii(i - 1) && !ascii(i + 1))
            continue;
        if (text[i] >= QChar(0xFF01) && text[i] <= QChar(0xFF5E))
            text[i] = QChar(text[i].unicode() - 0xFF01 + 0x21);
        else if (text[i] == QChar(0x3000))
            text[i] = QLatin1Char(' ');
    }
    p.save();
    p.translate(baselineLeft * mm);
    p.scale(narrow, 1);
    p.drawText(QPointF(), text);
    p.restore();
}

// The narrowest 長体 a name is set in before its type is made smaller.
constexpr qreal kNarrowest = 0.5;

} // namespace

Labels labelsOf(Kind kind, const Settings* settings)
{
    Labels l;
    switch (kind) {
    case Labels12:
        l = {2, 6, 21.5, 18.6, 86.4, 42.3, 86.4, 42.3};
        break;
    case Labels18:
        l = {3, 6, 21.5, 0, 70, 42.3, 70, 42.3};
        break;
    case Labels21:
        l = {3, 7, 0.4, 0, 70, 42.3, 70, 42.3};
        break;
    case Labels24:
        l = {3, 8, 13.1, 0, 70, 33.9, 70, 33.9};
        break;
    case Kaku2:
        return {1, 1, 0, 0, 240, 332, 240, 332};
    }
    // The user's sheets: "top,left,pitch across,pitch down,width,height" in mm.
    QString v;
    if (settings && settings->get(QStringLiteral("NURABERP"), QStringLiteral("Labels"),
                                  QString::number(l.columns * l.rows), QString(), &v)) {
        const QStringList n = v.split(QLatin1Char(','));
        if (n.size() == 6)
            l = {l.columns,       l.rows,          n[0].toDouble(), n[1].toDouble(),
                 n[2].toDouble(), n[3].toDouble(), n[4].toDouble(), n[5].toDouble()};
    }
    return l;
}

int perPage(Kind kind)
{
    const Labels l = labelsOf(kind);
    return l.columns * l.rows;
}

bool drawAcross(QPainter& p, qreal mm, const QRectF& area, const Record& record, const Postcard::Options& options,
                qreal addressMaxEm, qreal nameMaxEm, bool withPostal)
{
    Vertical::Style across;
    across.arabicNumbers = true;
    across.latinSideways = true; // Latin words kept whole
    p.setPen(Qt::black);
    qreal y = area.top();
    const QString postal = withPostal ? Postcard::postalMark(printedPart(record[Contact::Postal])) : QString();
    if (!postal.isEmpty()) {
        QFont f = mincho();
        f.setPixelSize(std::max(1, qRound(addressMaxEm * mm)));
        p.setFont(f);
        p.drawText(QPointF(area.left(), y + addressMaxEm * 0.9) * mm, postal);
        y += addressMaxEm * 1.3;
    }
    AddressLayout::Area lines;
    lines.length = area.width();
    lines.indent = 1;
    lines.maxEm = addressMaxEm;
    lines.minEm = kFloorEm;
    lines.maxColumns = 3;
    AddressLayout::markPlace(lines, printedPart(record[Contact::Address]), options.postal);
    const AddressLayout::Result address =
        AddressLayout::layOut(printedPart(record[Contact::Address]), across, mincho(), lines);
    for (qsizetype i = 0; i < address.columns.size(); ++i) {
        const qreal indent = i == 0 ? 0 : address.em;
        drawLine(p, address.columns[i], QPointF(area.left() + indent, y + address.em * 0.9), address.em, mm);
        y += address.em * 1.25;
    }
    // Where the address is a company's: its name and its departments, a line each at the
    // address's size (narrowed to the label's width, down to the floor); the title goes before
    // the name, on its line.
    const Postcard::Options own = options.forRecord(record); // labels of one sheet may differ
    const Postcard::Recipient recipient = Postcard::recipientOf(record, own);
    const bool companyAlone = recipient.names.isEmpty() && !recipient.business.isEmpty();
    bool businessFits = true;
    for (const QString& line : companyAlone ? QStringList() : recipient.business) {
        const QList<Vertical::Cell> cells = Vertical::cells(line, across, mincho());
        const qreal length = Vertical::length(cells);
        const qreal narrow = length * address.em > area.width() ? area.width() / (length * address.em) : 1;
        businessFits = businessFits && address.em * narrow >= kFloorEm - 1e-9;
        drawLine(p, cells, QPointF(area.left() + address.em, y + address.em * 0.9), address.em, mm,
                 std::max(narrow, kNarrowest));
        y += address.em * 1.25;
    }
    // The names, larger, in the middle of what is left: 連名 one under the other, the given
    // names aligned, each with its honorific; a company alone its lines, 御中 after the last.
    const QString honorific = own.honorific == QLatin1String("none") ? QString() : own.honorific;
    const Postcard::Names& names = recipient.names;
    const QString title =
        companyAlone || recipient.title.isEmpty() ? QString() : recipient.title + QStringLiteral("　");
    const QString family = title + (names.family.isEmpty() ? QString() : names.family + QStringLiteral("　"));
    QList<QList<Vertical::Cell>> nameLines;
    QList<qreal> starts;
    QList<QList<Vertical::Cell>> honorifics;
    const qreal familyLength = Vertical::length(Vertical::cells(family, across, mincho()));
    // The names, each under the first's given name (or from the start, with a family name of its
    // own); then the honorifics, level after the longest.
    qreal level = 0;
    const qsizetype count = companyAlone ? recipient.business.size() : std::max<qsizetype>(1, names.given.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString given = names.given.value(i);
        const QString whole = companyAlone ? recipient.business[i] : i == 0 ? names.family + given : given;
        nameLines << Vertical::cells(companyAlone ? whole : (i == 0 ? family : QString()) + given, across, mincho());
        starts << (companyAlone || i == 0 || given.contains(QLatin1Char(' ')) ? 0 : familyLength);
        const QString mine = recipient.honours.value(i);
        const QString chosen = companyAlone
                                   ? (i + 1 == count && !honorific.isEmpty() ? QStringLiteral("御中") : QString())
                               : mine.isEmpty()                ? honorific
                               : mine == QLatin1String("none") ? QString()
                                                               : mine;
        honorifics << (Postcard::hasHonorific(whole) ? QList<Vertical::Cell>()
                                                     : Vertical::cells(chosen, across, mincho()));
        if (!honorifics.last().isEmpty())
            level = std::max(level, starts.last() + Vertical::length(nameLines.last()) + 1);
    }
    // A fifth larger than the address at least, as the height allows: a name too long for the
    // width at that size is set 長体 rather than smaller.
    const qreal room = area.bottom() - y;
    struct Set {
        QList<QList<Vertical::Cell>> lines;
        QList<qreal> starts, levels; // ems from the left: where each line and its honorific start
        QList<QList<Vertical::Cell>> honorifics;
        qreal em = 0, narrow = 1, longest = 0;
    };
    const auto sized = [&](Set set) {
        for (qsizetype i = 0; i < set.lines.size(); ++i)
            set.longest = std::max(set.longest, !set.honorifics[i].isEmpty()
                                                    ? set.levels[i] + Vertical::length(set.honorifics[i])
                                                    : set.starts[i] + Vertical::length(set.lines[i]));
        const qreal byWidth = set.longest > 0 ? area.width() / set.longest : nameMaxEm;
        const qreal byHeight = room / (1.4 * set.lines.size());
        const qreal wanted = std::min({nameMaxEm, byHeight, address.em * 1.2});
        set.em = std::min({nameMaxEm, byWidth, byHeight});
        if (set.em < wanted) {
            set.narrow = std::max(kNarrowest, byWidth / wanted);
            set.em = std::min(wanted, byWidth / set.narrow);
        }
        return set;
    };
    Set one;
    one.lines = nameLines;
    one.starts = starts;
    one.honorifics = honorifics;
    for (qsizetype i = 0; i < nameLines.size(); ++i)
        one.levels << level;
    one = sized(one);
    // A household of three or four too many lines for the label: two to a line, each name with
    // its honorific after it, the second line under the first's given name.
    if (!companyAlone && nameLines.size() >= 3) {
        Set two;
        const QList<Vertical::Cell> gap = Vertical::cells(QStringLiteral("　"), across, mincho());
        for (qsizetype i = 0; i < nameLines.size(); i += 2) {
            QList<Vertical::Cell> line = nameLines[i];
            line << honorifics[i];
            if (i + 1 < nameLines.size())
                line << gap << nameLines[i + 1] << honorifics[i + 1];
            two.lines << line;
            two.starts << (i == 0 ? 0 : starts[i]);
            two.levels << 0;
            two.honorifics << QList<Vertical::Cell>();
        }
        two = sized(two);
        if (two.em * two.narrow > one.em * one.narrow + 1e-9)
            one = two;
    }
    const qreal em = one.em, narrow = one.narrow;
    const qreal wide = em * narrow; // mm across, a cell
    const qreal left = area.center().x() - one.longest * wide / 2;
    qreal lineY = y + room / 2 - one.lines.size() * em * 1.3 / 2 + em;
    for (qsizetype i = 0; i < one.lines.size(); ++i) {
        drawLine(p, one.lines[i], QPointF(left + one.starts[i] * wide, lineY), em, mm, narrow);
        if (!one.honorifics[i].isEmpty())
            drawLine(p, one.honorifics[i], QPointF(left + one.levels[i] * wide, lineY), em, mm, narrow);
        lineY += em * 1.3;
    }
    // 長体's width is what the floor holds
    return address.fits && businessFits && wide >= kFloorEm - 1e-9 && room > 0;
}

void setUpPage(QPagedPaintDevice* device, Kind kind)
{
    const QPageSize size = kind == Kaku2 ? QPageSize(QSizeF(240, 332), QPageSize::Millimeter, QStringLiteral("角形2号"))
                                         : QPageSize(QPageSize::A4);
    device->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

namespace {

bool drawOne(QPainter& p, qreal mm, Kind kind, const QRectF& label, const Record& record,
             const Postcard::Options& options)
{
    const Typeface::Scope face(options.face);
    if (kind == Kaku2 && options.back) {
        // The back: the sender across its lower part, centred, with no honorific.
        Record sender;
        sender[Contact::Name] = options.sender.name;
        sender[Contact::Postal] = options.sender.postal;
        sender[Contact::Address] = options.sender.address;
        Postcard::Options plain = options;
        plain.honorific = QStringLiteral("none");
        plain.details.clear();
        plain.honorifics.clear();
        if (!options.backDate.isEmpty()) {
            QFont f = mincho();
            f.setPixelSize(std::max(1, qRound(4.5 * mm)));
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(QPointF(25, 30) * mm, options.backDate);
        }
        return !options.sender.isEmpty() && drawAcross(p, mm, QRectF(60, 220, 150, 80), sender, plain, 5.5, 7.5);
    }
    if (kind == Kaku2)
        return drawAcross(p, mm, QRectF(25, 30, 190, 260), record, options, 7.0, 14.0);
    return drawAcross(p, mm, label.adjusted(5, 4, -4, -3), record, options, 4.0, 5.5);
}

} // namespace

bool render(QPagedPaintDevice* device, Kind kind, const QList<Record>& records, const Postcard::Options& options,
            const Settings* settings)
{
    QPainter p;
    if (records.isEmpty() || !p.begin(device))
        return false;
    p.translate(0, PdfPaper::shift(device));
    const qreal mm = device->logicalDpiX() / 25.4;
    const QRect paint = device->pageLayout().paintRectPixels(device->logicalDpiX());
    const Labels l = labelsOf(kind, settings);
    const int per = l.columns * l.rows;
    const int skip = std::clamp(options.firstLabel, 0, per - 1); // the labels already used
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0 && (i + skip) % per == 0 && !device->newPage())
            return false;
        p.save();
        p.translate(-paint.topLeft());
        p.translate(options.offset * mm);
        const int at = int((i + skip) % per);
        const QRectF label(l.left + (at % l.columns) * l.pitchX, l.top + (at / l.columns) * l.pitchY, l.width,
                           l.height);
        drawOne(p, mm, kind, label, records[i], options);
        p.restore();
    }
    return p.end();
}

bool fits(Kind kind, const Record& record, const Postcard::Options& options, const Settings* settings)
{
    const Labels l = labelsOf(kind, settings);
    QImage scratch(1, 1, QImage::Format_Mono);
    QPainter p(&scratch);
    return drawOne(p, 1, kind, QRectF(0, 0, l.width, l.height), record, options);
}

} // namespace Sheets
