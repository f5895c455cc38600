#include "print/Vertical.h"

#include "print/FontMaps.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QFontMetricsF>
#include <QPainter>

namespace Vertical {

namespace {

bool asciiDigit(char16_t u)
{
    return u >= '0' && u <= '9';
}

bool asciiLetter(char16_t u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool isCornerPunctuation(QChar c)
{
    return c == QChar(0x3001) || c == QChar(0x3002) || c == QChar(0xFF0C) || c == QChar(0xFF0E);
}

QChar fullWidth(char16_t u)
{
    return u == ' ' ? QChar(0x3000) : QChar(char16_t(u + 0xFEE0)); // the full-width block mirrors ASCII
}

bool fullWidthLetter(QChar c)
{
    return (c.unicode() >= 0xFF21 && c.unicode() <= 0xFF3A) || (c.unicode() >= 0xFF41 && c.unicode() <= 0xFF5A);
}

// NFKC (half-width katakana made ordinary, full-width digits made ASCII) except for Latin letters
// typed full-width, which the writer meant to stand upright as printing services set them.
QString normalizedKeepingFullWidthLetters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype j = i;
        const bool letters = fullWidthLetter(text[i]);
        while (j < text.size() && fullWidthLetter(text[j]) == letters)
            ++j;
        const QString run = text.mid(i, j - i);
        out += letters ? run : run.normalized(QString::NormalizationForm_KC);
        i = j;
    }
    return out;
}

} // namespace

QString convert(const QString& text)
{
    static const QString kanjiDigits = QStringLiteral("〇一二三四五六七八九");
    // NFKC turns half-width katakana and full-width Latin into their ordinary forms first.
    const QString n = text.normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(n.size());
    for (QChar c : n) {
        const char16_t u = c.unicode();
        if (asciiDigit(u))
            out += kanjiDigits[u - '0'];
        else if (u >= ' ' && u < 0x7F)
            out += fullWidth(u);
        else
            out += c;
    }
    return out;
}

QString tens(const QString& digits)
{
    static const QString kanjiDigits = QStringLiteral("〇一二三四五六七八九");
    if (digits.size() > 2 || (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))))
        return digits;
    if (digits == QLatin1String("0"))
        return QStringLiteral("〇");
    static const QString units = QStringLiteral("千百十");
    QString out;
    for (qsizetype k = 0; k < digits.size(); ++k) {
        const int d = digits[k].unicode() - '0';
        const qsizetype place = digits.size() - 1 - k; // 3 for thousands … 0 for ones
        if (d == 0)
            continue;
        if (place == 0)
            out += kanjiDigits[d];
        else
            out += (d > 1 ? QString(kanjiDigits[d]) : QString()) + units[3 - place];
    }
    return out;
}

bool isRotated(QChar c)
{
    static const QString rotated = QStringLiteral("ー－―—‐–～〜（）［］｛｝＜＞＝「」『』【】〔〕〈〉《》…‥：；｜→←");
    return rotated.contains(c);
}

bool isSmallKana(QChar c)
{
    static const QString small = QStringLiteral("ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ");
    return small.contains(c);
}

QList<Cell> cells(const QString& text, const Style& style, const QFont& font)
{
    static const QString kanjiDigits = QStringLiteral("〇一二三四五六七八九");
    const QString n = normalizedKeepingFullWidthLetters(text);
    // Sideways words measured against the type's own size, which draw() sets as the cell's
    // height: the font's line height is a tenth more, and a word measured by it came out longer
    // than its cells, running into the characters on either side.
    QFont sized = font;
    constexpr int kEm = 200;
    sized.setPixelSize(kEm);
    const QFontMetricsF fm(sized);
    const qreal em = kEm;
    QList<Cell> out;
    for (qsizetype i = 0; i < n.size();) {
        const char16_t u = n[i].unicode();
        if (asciiDigit(u)) {
            qsizetype j = i;
            while (j < n.size() && asciiDigit(n[j].unicode()))
                ++j;
            const QString run = n.mid(i, j - i);
            if (!style.arabicNumbers) {
                for (QChar d : style.tensNumbers ? tens(run) : run)
                    out.append({QString(d.isDigit() ? kanjiDigits[d.unicode() - '0'] : d), Cell::Upright});
            } else if (run.size() == 2) {
                out.append({run, Cell::Pair});
            } else {
                for (QChar d : run)
                    out.append({QString(fullWidth(d.unicode())), Cell::Upright});
            }
            i = j;
            continue;
        }
        if (asciiLetter(u) && style.latinSideways) {
            // A word, with the marks that belong inside it (O'Brien, Bldg., A&B).
            qsizetype j = i;
            while (j < n.size() &&
                   (asciiLetter(n[j].unicode()) ||
                    ((n[j] == QLatin1Char('.') || n[j] == QLatin1Char('\'') || n[j] == QLatin1Char('&')) && j > i)))
                ++j;
            if (j - i >= 2) {
                const QString run = n.mid(i, j - i);
                out.append({run, Cell::Sideways, fm.horizontalAdvance(run) / em});
                i = j;
                continue;
            }
        }
        const QChar c = u >= ' ' && u < 0x7F ? fullWidth(u) : n[i];
        Cell::Kind kind = Cell::Upright;
        if (c == QChar(0x3000))
            kind = Cell::Space;
        else if (isRotated(c))
            kind = Cell::Rotated;
        else if (isSmallKana(c))
            kind = Cell::Small;
        else if (isCornerPunctuation(c))
            kind = Cell::Corner;
        if (n[i].isHighSurrogate() && i + 1 < n.size()) {
            out.append({n.mid(i, 2), kind});
            i += 2;
        } else {
            out.append({QString(c), kind});
            ++i;
        }
        // A variation selector says which form of the character before it: it goes in that
        // character's cell, taking no room of its own.
        while (i < n.size()) {
            const char32_t next = n[i].isHighSurrogate() && i + 1 < n.size() ? QChar::surrogateToUcs4(n[i], n[i + 1])
                                                                             : n[i].unicode();
            if (!((next >= 0xFE00 && next <= 0xFE0F) || (next >= 0xE0100 && next <= 0xE01EF)))
                break;
            const qsizetype units = next > 0xFFFF ? 2 : 1;
            out.last().text += n.mid(i, units);
            i += units;
        }
    }
    return out;
}

qreal length(const QList<Cell>& cells)
{
    qreal l = 0;
    for (const Cell& c : cells)
        l += c.ems;
    return l;
}

QString text(const QList<Cell>& cells)
{
    QString t;
    for (const Cell& c : cells)
        t += c.text;
    return t;
}

namespace {

bool hasVariationSelector(const QString& text)
{
    for (char32_t c : text.toUcs4())
        if (c >= 0xE0100 && c <= 0xE01EF)
            return true;
    return false;
}

// IPAmj明朝, which holds the ideographic variation sequences of names (Moji Joho), where it is
// installed.
const QString& variantsFace()
{
    static const QString face = [] {
        const QString family = QStringLiteral("IPAmj明朝");
        return QFontInfo(QFont(family)).family().startsWith(QLatin1String("IPAmj")) ? family : QString();
    }();
    return face;
}

} // namespace

void draw(QPainter& p, const QList<Cell>& cells, QPointF topCentre, qreal em, const QFont& font, qreal flat)
{
    QFont f = font;
    f.setPixelSize(std::max(1, qRound(em)));
    p.save();
    p.setFont(f);
    p.translate(topCentre);
    p.scale(1, flat);
    // The font's own em, to place glyphs in their cells as the font draws them.
    const qreal fontEm = QFontMetricsF(f, p.device()).height();
    qreal y = 0;
    for (const Cell& cell : cells) {
        const qreal h = cell.ems * em;
        p.save();
        p.translate(0, y + h / 2);
        switch (cell.kind) {
        case Cell::Space:
            break;
        case Cell::Rotated:
        case Cell::Sideways:
            p.rotate(90);
            p.drawText(QRectF(-h / 2, -fontEm / 2, h, fontEm), Qt::AlignCenter, cell.text);
            break;
        case Cell::Small:
        case Cell::Corner:
            // Vertical forms sit at the upper right of their cell.
            p.translate(em * (cell.kind == Cell::Corner ? 0.6 : 0.12), -em * (cell.kind == Cell::Corner ? 0.6 : 0.12));
            p.drawText(QRectF(-fontEm / 2, -fontEm / 2, fontEm, fontEm), Qt::AlignCenter, cell.text);
            break;
        case Cell::Pair: {
            // Two digits side by side in one cell, each half as wide, none shorter.
            QFont pair = f;
            pair.setStretch(50);
            p.setFont(pair);
            p.drawText(QRectF(-fontEm / 2, -fontEm / 2, fontEm, fontEm), Qt::AlignCenter, cell.text);
            break;
        }
        case Cell::Upright:
            // A character with an ideographic variation selector (葛 and U+E0101, the 葛 of 葛飾)
            // is drawn by a face that has the sequence: the usual one draws the plain form.
            // Qt's shaping here takes no notice of the selector: the glyph is the face's own.
            if (hasVariationSelector(cell.text) && !variantsFace().isEmpty()) {
                QFont v = f;
                v.setFamily(variantsFace());
                const QRawFont face = QRawFont::fromFont(v);
                if (const quint32 glyph = FontMaps::variant(face, cell.text)) {
                    QGlyphRun run;
                    run.setRawFont(face);
                    run.setGlyphIndexes({glyph});
                    run.setPositions({QPointF()});
                    const qreal advance = face.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x();
                    const QFontMetricsF metrics(v, p.device());
                    p.drawGlyphRun(QPointF(-advance / 2, -fontEm / 2 + metrics.ascent()), run);
                    break;
                }
            }
            p.drawText(QRectF(-fontEm / 2, -fontEm / 2, fontEm, fontEm), Qt::AlignCenter, cell.text);
            break;
        }
        p.restore();
        y += h;
    }
    p.restore();
}

void drawColumn(QPainter& p, const QString& text, QPointF topCentre, qreal length, const QFont& font)
{
    QFont f = font;
    const QList<Cell> cs = cells(text, Style(), f);
    const qreal em = QFontMetricsF(font, p.device()).height();
    const qreal l = Vertical::length(cs);
    if (l <= 0 || length <= 0)
        return;
    draw(p, cs, topCentre, std::min(em, length / l), f);
}

} // namespace Vertical
