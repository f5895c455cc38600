#include "print/Postcard.h"

#include "model/Corporate.h"
#include "print/PdfPaper.h"

#include "print/CardSheet.h"

#include "print/AddressLayout.h"
#include "print/Clip.h"
#include "print/Glyphs.h"
#include "print/Sheets.h"
#include "print/Typeface.h"

#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <functional>

namespace Postcard {

namespace {

struct NameBlock {
    QList<QList<Vertical::Cell>> columns; // each its own name, honorific included
    QList<qreal> starts;                  // ems from the block's top where each column starts
    qreal em = 0;                         // mm, across
    qreal flat = 1;                       // each cell's height against its width (平体 below 1)
    bool fits = false;
    qreal centre = 0;                     // mm from the card's left: where the block's middle stands
};

// The flattest 平体 a name is set in before its type is made smaller.
constexpr qreal kFlattest = 0.5;

// Sized to the height below the boxes (less `reserve` mm at its top) and `maxWidth`: as large as
// they allow. A name too long for the height at `leastEm` (the size a name needs to stand out
// from its address) is set 平体 at that size instead of smaller, as far as kFlattest.
void size(NameBlock& b, const Options& o, qreal maxWidth, qreal leastEm, qreal reserve = 0)
{
    qreal longest = 0;
    for (qsizetype i = 0; i < b.columns.size(); ++i)
        longest = std::max(longest, b.starts[i] + Vertical::length(b.columns[i]));
    const Sheet sheet = sheetOf(o.kind);
    const qreal height = sheet.nameBottom - sheet.nameTop - reserve;
    const qreal byHeight = longest > 0 ? height / longest : sheet.nameMaxEm;
    const qreal byWidth = maxWidth / (1 + kColumnGap * (b.columns.size() - 1));
    const qreal wanted = std::min({sheet.nameMaxEm, byWidth, leastEm});
    b.em = std::min({sheet.nameMaxEm, byHeight, byWidth});
    if (b.em < wanted) {
        b.flat = std::max(kFlattest, byHeight / wanted);
        b.em = byHeight / b.flat;
    }
    b.fits = b.em * b.flat >= kFloorEm - 1e-9; // 平体's height is what the floor holds
    // Below the floor it stays as small as it must to stay on the card: printed only when the
    // user has said to print it all the same.
}

// 連名: one family name, the given names side by side under it, each with its honorific (the
// card's, or the one `own` gives the column; "none" for none), all on one level.
NameBlock nameBlock(const Names& n, const Options& o, qreal maxWidth = 100, qreal leastEm = 0,
                    const QStringList& own = {}, qreal reserve = 0)
{
    NameBlock b;
    const QFont font = mincho();
    const QList<Vertical::Cell> family = Vertical::cells(n.family, o.style, font);
    const QList<Vertical::Cell> space = Vertical::cells(QStringLiteral("　"), o.style, font);
    const qreal givenStart = family.isEmpty() ? 0 : Vertical::length(family) + 1;
    const QStringList givens = n.given.isEmpty() ? QStringList{QString()} : n.given;
    // Each name first; then the honorifics, all on one level below the longest.
    qreal level = 0;
    QList<QList<Vertical::Cell>> honorifics;
    for (qsizetype i = 0; i < givens.size(); ++i) {
        QList<Vertical::Cell> col;
        const bool ownFamily = i > 0 && givens[i].contains(QLatin1Char(' '));
        if (i == 0 && !family.isEmpty()) {
            col << family;
            if (!givens[0].isEmpty())
                col << space;
        }
        col << Vertical::cells(givens[i], o.style, font);
        b.columns << col;
        b.starts << (i == 0 || ownFamily ? 0 : givenStart);
        const QString whole = i == 0 ? n.family + givens[0] : givens[i];
        const QString chosen = own.value(i).isEmpty()                  ? honorificOf(o)
                               : own.value(i) == QLatin1String("none") ? QString()
                                                                       : own.value(i);
        honorifics << (hasHonorific(whole) ? QList<Vertical::Cell>() : Vertical::cells(chosen, o.style, font));
        if (!honorifics.last().isEmpty())
            level = std::max(level, b.starts.last() + Vertical::length(col) + 1);
    }
    for (qsizetype i = 0; i < b.columns.size(); ++i)
        if (!honorifics[i].isEmpty()) {
            const qreal gap = level - b.starts[i] - Vertical::length(b.columns[i]);
            b.columns[i] << Vertical::Cell{QStringLiteral("　"), Vertical::Cell::Space, gap} << honorifics[i];
        }
    size(b, o, maxWidth, leastEm, reserve);
    return b;
}

AddressLayout::Result addressLayout(const QString& address, const Options& o)
{
    AddressLayout::Area area;
    area.length = sheetOf(o.kind).addressBottom - kAddressTop;
    area.indent = 1.5;
    area.maxEm = kAddressMaxEm;
    area.minEm = kFloorEm;
    area.maxColumns = 4;     // a fourth at the places a person breaks, before smaller type
    area.spareColumn = true; // the name, narrowed to what is left, stays clear of it
    AddressLayout::markPlace(area, printedPart(address), o.postal);
    return AddressLayout::layOut(printedPart(address), o.style, mincho(), area);
}

AddressLayout::Result senderLayout(const QString& address, const Options& o)
{
    AddressLayout::Area area;
    area.length = kSenderBottom - kSenderTop;
    area.indent = 1;
    area.maxEm = kSenderMaxEm;
    area.minEm = kSenderFloorEm;
    area.maxColumns = 3;
    AddressLayout::markPlace(area, printedPart(address), o.postal);
    return AddressLayout::layOut(printedPart(address), o.style, mincho(), area);
}

} // namespace

namespace {

// A company alone: its lines side by side, each from the top, 御中 after the last.
NameBlock companyBlock(const Recipient& r, const Options& o, qreal maxWidth, qreal leastEm)
{
    NameBlock b;
    const QFont font = mincho();
    for (const QString& line : r.business) {
        b.columns << Vertical::cells(line, o.style, font);
        b.starts << 0;
    }
    if (honorificOf(o) != QString() && !hasHonorific(r.business.last()))
        b.columns.last() << Vertical::cells(QStringLiteral("　御中"), o.style, font);
    size(b, o, maxWidth, leastEm);
    return b;
}

// The company's lines beside a person's name: a little larger than the address, from a little
// below its top, as long as the name's height allows.
struct Business {
    QList<QList<Vertical::Cell>> columns;
    qreal em = 0, top = 0;
    bool fits = true;
    qreal width() const { return columns.isEmpty() ? 0 : em * (1 + kColumnGap * (columns.size() - 1)); }
};

// Where a line of the company's too long for one column is best parted in two: as even as it
// can be, at a 中黒 or a blank, or where its 法人格 begins or ends, rather than between two kanji,
// and never inside a katakana word or before a mark that belongs to what it follows.
qsizetype businessBreak(const QString& line)
{
    QSet<qsizetype> formEdges;
    for (auto it = PrintMarks::legalForms().globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        formEdges << m.capturedStart() << m.capturedEnd();
    }
    const auto katakana = [](QChar c) {
        return (c.unicode() >= 0x30A1 && c.unicode() <= 0x30FA) || c.unicode() == 0x30FC;
    };
    const auto ideograph = [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; };
    qsizetype best = -1;
    qreal bestCost = 0;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QChar before = line[i - 1], after = line[i];
        if (after.unicode() == 0x30FC || after.unicode() == 0x30FB || Vertical::isSmallKana(after) ||
            after.isLowSurrogate() || QStringLiteral("」）)、。").contains(after) || QStringLiteral("「（(").contains(before))
            continue;
        int cost;
        if (before.unicode() == 0x30FB || before.isSpace() || before.unicode() == 0x3000 || formEdges.contains(i))
            cost = 0;
        else if (katakana(before) != katakana(after))
            cost = 2;
        else if (ideograph(before) && ideograph(after))
            cost = 3;
        else
            cost = 12; // inside a katakana or Latin word: only where nothing else is
        const qreal c = std::max(i, line.size() - i) + cost;
        if (best < 0 || c < bestCost) {
            best = i;
            bestCost = c;
        }
    }
    return best;
}

Business businessOf(const Recipient& r, const AddressLayout::Result& address, const Options& o)
{
    Business b;
    if (r.names.isEmpty() || r.business.isEmpty())
        return b;
    const Sheet sheet = sheetOf(o.kind);
    b.top = sheet.nameTop + address.em;
    const qreal height = sheet.nameBottom - b.top;
    const qreal wanted = address.em * 1.1;
    qreal longest = 0;
    for (const QString& line : r.business) {
        QList<Vertical::Cell> cells = Vertical::cells(line, o.style, mincho());
        QStringList parts{line};
        // A company's name or department too long for its column at the size wanted goes in two,
        // as printing services set it, before its type is made smaller.
        if (Vertical::length(cells) * wanted > height)
            if (const qsizetype at = businessBreak(line); at > 0)
                parts = QStringList{line.left(at).trimmed(), line.mid(at).trimmed()};
        for (const QString& part : parts) {
            b.columns << Vertical::cells(part, o.style, mincho());
            longest = std::max(longest, Vertical::length(b.columns.last()));
        }
    }
    b.em = std::min(wanted, longest > 0 ? height / longest : 0);
    // Below the floor the card is named before printing and left out unless the user says print
    // it; printed so, it still stays on the card.
    b.fits = b.em >= kFloorEm - 1e-9;
    return b;
}

// The title above the name, smaller than the name and no larger than the address.
qreal titleEm(const AddressLayout::Result& address)
{
    return address.em * 0.9;
}

// A title longer than this (代表取締役社長) stands beside the name, from its top, as a column of
// its own: above the name it would push the name down and leave it too little length.
bool titleBeside(const QList<Vertical::Cell>& title)
{
    return Vertical::length(title) > 5;
}

// The room the name leaves on its right for a title beside it.
qreal besideRoom(const AddressLayout::Result& address)
{
    return 2 * titleEm(address) * 1.3;
}

// Where the name stands: on the card's centre line, or left of it as far as the company's
// columns beside it need; and how wide it may be there, clear of them and of the sender. `wide`:
// the whole room between them instead, for a name that the centre line leaves too little of.
struct NameRoom {
    qreal centre, width;
};
NameRoom nameRoom(const AddressLayout::Result& address, const Business& business, const Options& o, bool wide = false)
{
    const Sheet sheet = sheetOf(o.kind);
    const qreal addressLeft =
        kAddressRight + sheet.shift - address.em * (1 + kColumnGap * (address.columns.size() - 1));
    const qreal right = addressLeft - 2 - (business.columns.isEmpty() ? 0 : business.width() + 2);
    const qreal left = o.sender.isEmpty() || !sheet.sender ? 6.0 : kSenderRight;
    if (wide)
        return {(left + 2 + right) / 2, right - left - 2};
    const qreal centre =
        business.columns.isEmpty() ? sheet.size.width() / 2 : std::min(sheet.size.width() / 2, (left + right) / 2 + 2);
    return {centre, 2 * std::min(right - centre, centre - left - 2)};
}

// The recipient's name, a fifth larger than the address at least: a long company name is set
// 平体 rather than smaller than that. A name that the card's centre line leaves too little room
// (a household of four beside the sender) moves off it into the room between the sender and the
// address before it is made smaller or flatter.
NameBlock recipientName(const Recipient& r, const AddressLayout::Result& address, const Business& business,
                        const Options& o)
{
    constexpr qreal kLarger = 1.2;
    const auto at = [&](const NameRoom& room) {
        NameBlock b;
        const qreal width = room.width;
        if (r.names.isEmpty() && !r.business.isEmpty()) {
            b = companyBlock(r, o, width, address.em * kLarger);
        } else {
            const QList<Vertical::Cell> title = Vertical::cells(r.title, o.style, mincho());
            if (!title.isEmpty() && titleBeside(title)) {
                b = nameBlock(r.names, o, width - besideRoom(address), address.em * kLarger, r.honours, 0);
            } else {
                const qreal reserve = title.isEmpty() ? 0 : (Vertical::length(title) + 1) * titleEm(address);
                b = nameBlock(r.names, o, width, address.em * kLarger, r.honours, reserve);
            }
        }
        b.centre = room.centre;
        return b;
    };
    const NameRoom middle = nameRoom(address, business, o);
    const NameBlock centred = at(middle);
    if (centred.em >= address.em * kLarger - 1e-9 && centred.flat >= 1)
        return centred;
    // As near the centre line as the width the name needs allows (its width grows with its
    // size), else the whole room.
    const NameRoom whole = nameRoom(address, business, o, true);
    NameRoom moved = whole;
    if (const qreal needed = centred.em > 0 ? middle.width * address.em * kLarger / centred.em : whole.width;
        needed < whole.width)
        moved = {std::clamp(middle.centre, whole.centre - (whole.width - needed) / 2,
                            whole.centre + (whole.width - needed) / 2),
                 needed};
    const NameBlock wide = at(moved);
    return wide.em * wide.flat > centred.em * centred.flat + 1e-9 ? wide : centred;
}

void drawColumns(QPainter& p, qreal mm, const QList<QList<Vertical::Cell>>& columns, qreal em, qreal right, qreal top,
                 qreal indent)
{
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const qreal x = right - em / 2 - c * em * kColumnGap;
        const qreal y = top + (c == 0 ? 0 : indent * em);
        Vertical::draw(p, columns[c], QPointF(x * mm, y * mm), em * mm, mincho());
    }
}

// The sender's address after its postal code (where it has seven digits).
QString withPostalCode(const Sender& s)
{
    const QString digits = postalDigits(s.postal);
    return digits.isEmpty() ? s.address : fullWidthPostal(digits) + QChar(0x3000) + s.address;
}

// The sender's address as printed: after its postal code where the card has no boxes for it.
QString senderAddressOf(const Options& o)
{
    return o.senderBoxes ? o.sender.address : withPostalCode(o.sender);
}

} // namespace

bool isAcross(const Record& record, const Options& options)
{
    if (!options.style.latinAcross)
        return false;
    bool letters = false;
    for (const QString& v : {record[Contact::Name], record[Contact::Address]})
        for (QChar c : v) {
            if (c.unicode() >= 0x2E80)
                return false;
            letters = letters || c.isLetter();
        }
    return letters;
}

namespace {

// Where a card written across has its address and name: below the boxes, clear of the sender.
QRectF acrossArea(const Options& o)
{
    const Sheet sheet = sheetOf(o.kind);
    const qreal left = sheet.sender && !o.sender.isEmpty() ? kSenderRight + 3 : 10;
    return QRectF(left, sheet.nameTop + 2, sheet.size.width() - 8 - left, sheet.nameBottom - sheet.nameTop - 10);
}

bool drawAcross(QPainter& p, qreal mm, const Record& record, const Options& o)
{
    return Sheets::drawAcross(p, mm, acrossArea(o), record, o, 4.5, 7.0, false);
}

} // namespace

QStringList losses(const QString& name, const QString& text)
{
    QStringList out;
    if (const QString missing = Glyphs::missing(name + text, mincho()); !missing.isEmpty())
        out << QStringLiteral("印刷できない文字があります（%1）").arg(missing);
    if (const QString lacking = Typeface::lackingNote(name + text); !lacking.isEmpty())
        out << lacking;
    if (const int dropped = namesOf(printedPart(name)).dropped)
        out << QStringLiteral("連名は４人までです（%1 人は印刷されません）").arg(dropped);
    return out;
}

namespace {

// What does not fit at a readable size.
QStringList sizeProblems(const Record& record, const Options& options)
{
    QStringList problems;
    if (isAcross(record, options)) {
        QImage scratch(1, 1, QImage::Format_Mono);
        QPainter p(&scratch);
        if (!drawAcross(p, 1, record, options))
            problems << QStringLiteral("住所か氏名が長すぎます");
    } else {
        const AddressLayout::Result address = addressLayout(record[Contact::Address], options);
        if (!address.fits)
            problems << QStringLiteral("住所が長すぎます");
        const Recipient recipient = recipientOf(record, options);
        const Business business = businessOf(recipient, address, options);
        if (!business.fits)
            problems << QStringLiteral("会社名か部署が長すぎます");
        if (!recipientName(recipient, address, business, options).fits)
            problems << QStringLiteral("氏名が長すぎます");
        const QList<Vertical::Cell> title = Vertical::cells(recipient.title, options.style, mincho());
        if (!title.isEmpty() && Vertical::length(title) * titleEm(address) >
                                    sheetOf(options.kind).nameBottom - sheetOf(options.kind).nameTop)
            problems << QStringLiteral("役職が長すぎます");
    }
    // Envelopes carry no sender on this side.
    if (sheetOf(options.kind).sender && !options.sender.isEmpty() &&
        (!senderLayout(senderAddressOf(options), options).fits ||
         !nameBlock(namesOf(options.sender.name), Options{}).fits))
        problems << QStringLiteral("差出人の住所が長すぎます");
    return problems;
}

} // namespace

bool readable(const Record& record, const Options& options)
{
    const Typeface::Scope face(options.face);
    return sizeProblems(record, options.forRecord(record)).isEmpty();
}

bool fits(const Record& record, const Options& given, QString* why)
{
    const Typeface::Scope face(given.face);
    const Options options = given.forRecord(record);
    QStringList problems = sizeProblems(record, options);
    problems << losses(record[Contact::Name], record[Contact::Address] + options.sender.name + options.sender.address);
    if (why)
        *why = problems.join(QStringLiteral("、"));
    return problems.isEmpty();
}

namespace {

// The back of a 長形 envelope, as Japanese envelopes are written: the sender in the lower half,
// the address (after its postal code) right of the seam down the middle and the name left of it,
// both ending at one level; the date, where one is given, at the upper left.
struct Back {
    AddressLayout::Result address;
    NameBlock name;
    qreal top = 0, bottom = 0, seam = 0;
};

Back backOf(const Options& o)
{
    Back b;
    const Sheet sheet = sheetOf(o.kind);
    b.seam = sheet.size.width() / 2;
    b.top = sheet.size.height() * 0.5;
    b.bottom = sheet.size.height() - 14;
    AddressLayout::Area area;
    area.length = b.bottom - b.top;
    area.indent = 1;
    area.maxEm = 5.0;
    area.minEm = kSenderFloorEm;
    area.maxColumns = 3;
    const QString text = printedPart(withPostalCode(o.sender));
    AddressLayout::markPlace(area, text, o.postal);
    b.address = AddressLayout::layOut(text, o.style, mincho(), area);
    Options plain = o;
    plain.honorific = QStringLiteral("none");
    // The name a fifth larger than the address, in the half left of the seam and the same height.
    b.name = nameBlock(namesOf(o.sender.name), plain, b.seam - 10, b.address.em * 1.2,
                       {}, (sheet.nameBottom - sheet.nameTop) - (b.bottom - b.top - b.address.em));
    // A sender's own name stands out from the address, not as a recipient's does.
    b.name.em = std::min(b.name.em, b.address.em * 1.6);
    return b;
}

void drawBack(QPainter& p, qreal mm, const Options& o)
{
    const Back b = backOf(o);
    const qreal pitch = b.address.em * kColumnGap;
    const qreal right = b.seam + 3 + b.address.em + pitch * (b.address.columns.size() - 1);
    drawColumns(p, mm, b.address.columns, b.address.em, right, b.top, 1);
    const qreal cell = b.name.em * b.name.flat;
    qreal longest = 0;
    for (qsizetype c = 0; c < b.name.columns.size(); ++c)
        longest = std::max(longest, b.name.starts[c] + Vertical::length(b.name.columns[c]));
    const qreal nameTop = std::max(b.top + b.address.em, b.bottom - longest * cell);
    for (qsizetype c = 0; c < b.name.columns.size(); ++c)
        Vertical::draw(p, b.name.columns[c],
                       QPointF((b.seam - 3 - b.name.em / 2 - c * b.name.em * kColumnGap) * mm,
                               (nameTop + b.name.starts[c] * cell) * mm),
                       b.name.em * mm, mincho(), b.name.flat);
    if (!o.backDate.isEmpty())
        Vertical::draw(p, Vertical::cells(o.backDate, o.style, mincho()), QPointF(14 * mm, 16 * mm), 4.0 * mm,
                       mincho());
}

} // namespace

bool backFits(const Options& options, QString* why)
{
    const Typeface::Scope face(options.face);
    const Back b = backOf(options);
    QStringList problems;
    if (options.sender.isEmpty())
        problems << QStringLiteral("差出人がありません");
    if (!b.address.fits)
        problems << QStringLiteral("差出人の住所が長すぎます");
    if (!b.name.fits)
        problems << QStringLiteral("差出人の氏名が長すぎます");
    if (const QString lacking = Typeface::lackingNote(options.sender.name + options.sender.address); !lacking.isEmpty())
        problems << lacking;
    if (why)
        *why = problems.join(QStringLiteral("、"));
    return problems.isEmpty();
}

void draw(QPainter& p, qreal mm, const Record& record, const Options& given)
{
    const Typeface::Scope face(given.face);
    if (given.back) {
        p.save();
        p.translate(given.offset * mm);
        p.setPen(Qt::black);
        drawBack(p, mm, given);
        p.restore();
        return;
    }
    const Options options = given.forRecord(record);
    p.save();
    p.translate(options.offset * mm);
    const Sheet sheet = sheetOf(options.kind);
    const bool sender = sheet.sender && !options.sender.isEmpty();
    if (options.drawBoxes)
        drawBoxes(p, mm, options.kind, sender && options.senderBoxes);
    p.setPen(Qt::black);
    drawDigits(
        p, mm, postalDigits(printedPart(record[Contact::Postal])), [&](int i) { return digitBox(i, options.kind); },
        6.0);

    if (isAcross(record, options)) {
        drawAcross(p, mm, record, options);
    } else {
        const AddressLayout::Result address = addressLayout(record[Contact::Address], options);
        drawColumns(p, mm, address.columns, address.em, kAddressRight + sheet.shift, kAddressTop, 1.5);

        // The company's lines just left of the address; the name by its length, centred on its
        // line both ways, the title small above it.
        const Recipient recipient = recipientOf(record, options);
        const Business business = businessOf(recipient, address, options);
        const qreal addressLeft =
            kAddressRight + sheet.shift - address.em * (1 + kColumnGap * (address.columns.size() - 1));
        drawColumns(p, mm, business.columns, business.em, addressLeft - 2, business.top, 0);
        const NameBlock names = recipientName(recipient, address, business, options);
        const qreal cell = names.em * names.flat; // mm down
        qreal height = 0;
        for (qsizetype c = 0; c < names.columns.size(); ++c)
            height = std::max(height, names.starts[c] + Vertical::length(names.columns[c]));
        const QList<Vertical::Cell> title = Vertical::cells(recipient.title, options.style, mincho());
        const qreal small = titleEm(address);
        const bool beside = !title.isEmpty() && !recipient.names.isEmpty() && titleBeside(title);
        const qreal reserve =
            title.isEmpty() || recipient.names.isEmpty() || beside ? 0 : (Vertical::length(title) + 1) * small;
        const qreal top =
            std::max(sheet.nameTop + reserve, (sheet.nameTop + sheet.nameBottom + reserve) / 2 - height * cell / 2);
        const qreal width = names.em * (1 + kColumnGap * (names.columns.size() - 1));
        const qreal centre = names.centre;
        for (qsizetype c = 0; c < names.columns.size(); ++c) {
            const qreal x = centre + width / 2 - names.em / 2 - c * names.em * kColumnGap;
            Vertical::draw(p, names.columns[c], QPointF(x * mm, (top + names.starts[c] * cell) * mm), names.em * mm,
                           mincho(), names.flat);
        }
        if (reserve > 0)
            Vertical::draw(p, title, QPointF((centre + width / 2 - names.em / 2) * mm, (top - reserve) * mm),
                           small * mm, mincho());
        if (beside)
            Vertical::draw(p, title,
                           QPointF((centre + width / 2 + small / 2 + 0.8) * mm,
                                   std::min(top, sheet.nameBottom - Vertical::length(title) * small) * mm),
                           small * mm, mincho());
    }

    if (sender) {
        const Sender& s = options.sender;
        if (options.senderBoxes)
            drawDigits(p, mm, postalDigits(s.postal), &senderBox, 4.2);
        // The card's own boxes stay where they are printed; the sender's lines may need moving
        // apart from the recipient's.
        p.translate(options.senderOffset * mm);
        const AddressLayout::Result sa = senderLayout(senderAddressOf(options), options);
        drawColumns(p, mm, sa.columns, sa.em, kSenderRight, kSenderTop, 1);
        Options plain = options;
        plain.honorific = QStringLiteral("none");
        const NameBlock sn = nameBlock(namesOf(s.name), plain);
        const qreal em = std::min(sn.em, 5.0);
        const qreal x = kSenderRight - sa.columns.size() * sa.em * kColumnGap - em * 0.8;
        for (qsizetype c = 0; c < sn.columns.size(); ++c)
            Vertical::draw(p, sn.columns[c],
                           QPointF((x - c * em * kColumnGap) * mm, (kSenderTop + 6 + sn.starts[c] * em) * mm), em * mm,
                           mincho());
    }
    p.restore();
}

void setUpPage(QPagedPaintDevice* device, Kind kind)
{
    const QString name = kind == Envelope3   ? QStringLiteral("長形3号")
                         : kind == Envelope4 ? QStringLiteral("長形4号")
                                             : QStringLiteral("はがき");
    device->setPageLayout(QPageLayout(QPageSize(sheetOf(kind).size, QPageSize::Millimeter, name), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

namespace {

template <class Draw> bool paintPages(QPagedPaintDevice* device, int pages, Draw drawPage)
{
    QPainter p;
    if (pages <= 0 || !p.begin(device))
        return false;
    p.translate(0, PdfPaper::shift(device));
    const qreal mm = device->logicalDpiX() / 25.4;
    // The printable area may start inside the sheet; draw from the sheet's own corner.
    const QRect paint = device->pageLayout().paintRectPixels(device->logicalDpiX());
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !device->newPage())
            return false;
        p.save();
        p.translate(-paint.topLeft());
        drawPage(p, mm, i);
        p.restore();
    }
    return p.end();
}

} // namespace

bool render(QPagedPaintDevice* device, const QList<Record>& records, const Options& options)
{
    return paintPages(device, int(records.size()),
                      [&](QPainter& p, qreal mm, int i) { draw(p, mm, records[i], options); });
}

bool renderTestPage(QPagedPaintDevice* device, const Options& options)
{
    return paintPages(device, 1, [&](QPainter& p, qreal mm, int) {
        p.translate(options.offset * mm);
        drawBoxes(p, mm, options.kind, sheetOf(options.kind).sender);
    });
}

} // namespace Postcard
