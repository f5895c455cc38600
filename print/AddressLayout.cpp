#include "print/AddressLayout.h"

#include "postal/PostalData.h"

#include <limits>

namespace AddressLayout {

namespace {

using Vertical::Cell;

QChar first(const Cell& c)
{
    return c.text.isEmpty() ? QChar() : c.text[0];
}

bool isNumeral(const Cell& c)
{
    static const QString numerals = QStringLiteral("〇一二三四五六七八九十百千０１２３４５６７８９");
    return c.kind == Cell::Pair || (c.kind == Cell::Upright && c.text.size() == 1 && numerals.contains(first(c)));
}

bool isDash(const Cell& c);

// Whether the numerals from `k` are a room or floor number (一二〇三号室, 二三Ｆ, 三〇一 at the end)
// rather than the start of a name (五反田 in シャトー東五反田).
bool roomNumberAt(const QList<Cell>& cells, qsizetype k)
{
    qsizetype j = k;
    while (j < cells.size() && isNumeral(cells[j]))
        ++j;
    if (j == cells.size() || isDash(cells[j]) || cells[j].kind == Cell::Space)
        return true;
    static const QString marks = QStringLiteral("号室階棟ＦＢ");
    return cells[j].kind == Cell::Upright && marks.contains(cells[j].text);
}

bool isDash(const Cell& c)
{
    static const QString dashes = QStringLiteral("－‐―—–");
    return c.kind == Cell::Rotated && dashes.contains(first(c));
}

// Whether the numeral at `k` is part of a number, not of a place name: 千代田, 四日市, 三鷹 and
// 八王子 are written with numerals but are names. A kanji numeral counts as a number next to
// another numeral or a dash, before what counts it, or at the end.
bool isNumberAt(const QList<Cell>& cells, qsizetype k)
{
    const Cell& c = cells[k];
    if (!isNumeral(c))
        return false;
    static const QString kanji = QStringLiteral("〇一二三四五六七八九十百千");
    if (c.kind == Cell::Pair || !kanji.contains(first(c)))
        return true;
    if (k + 1 == cells.size())
        return true;
    const Cell& next = cells[k + 1];
    static const QString counters = QStringLiteral("丁番号条地目線区の階室棟");
    if (isNumeral(next) || isDash(next) || next.kind == Cell::Space || counters.contains(first(next)))
        return true;
    return k > 0 && (isNumeral(cells[k - 1]) || isDash(cells[k - 1]));
}

bool isKatakana(const Cell& c)
{
    const char16_t u = first(c).unicode();
    return (u >= 0x30A1 && u <= 0x30FA) || u == 0x30FC || (c.kind == Cell::Small && u >= 0x30A1);
}

bool isHiragana(const Cell& c)
{
    const char16_t u = first(c).unicode();
    return u >= 0x3041 && u <= 0x3096;
}

bool isKanji(const Cell& c)
{
    const char16_t u = first(c).unicode();
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF) ||
           u == 0x3005 || first(c).isHighSurrogate();
}

bool isLatin(const Cell& c)
{
    const char16_t u = first(c).unicode();
    return c.kind == Cell::Sideways || (u >= 0xFF21 && u <= 0xFF3A) || (u >= 0xFF41 && u <= 0xFF5A);
}

bool opens(const Cell& c)
{
    return QStringLiteral("（［｛「『【〔〈《").contains(first(c));
}

bool closes(const Cell& c)
{
    return c.kind == Cell::Corner || QStringLiteral("）］｝」』】〕〉》").contains(first(c));
}

bool is(const Cell& c, const char16_t* chars)
{
    return QString::fromUtf16(chars).contains(first(c));
}

} // namespace

void markPlace(Area& area, const QString& text, PostalData* postal)
{
    if (!postal || !postal->available())
        return;
    const PostalData::Match m = postal->match(text);
    if (!m.found())
        return;
    area.placeEnd = m.end;
    area.placeBreaks = {m.prefEnd, m.cityEnd};
}

int breakPenalty(const QList<Cell>& cells, qsizetype i)
{
    if (i <= 0 || i >= cells.size())
        return -1;
    const Cell& a = cells[i - 1];
    const Cell& b = cells[i];
    if (b.kind == Cell::Space)
        return 0; // the blank goes with the break
    if (a.kind == Cell::Space)
        return -1; // broken at the blank itself instead
    // Never: before a small kana, a long-vowel mark, a dash or what closes; after what opens;
    // inside a number, a katakana word or a Latin word; between a number and what counts it.
    if (b.kind == Cell::Small || first(b) == QChar(0x30FC) || isDash(b) || closes(b) || opens(a))
        return -1;
    if ((isNumeral(a) || isDash(a)) && (isNumeral(b) || isDash(b)))
        return -1;
    if (isKatakana(a) && isKatakana(b))
        return -1;
    if (isLatin(a) && isLatin(b))
        return -1;
    if (isNumeral(a) && is(b, u"丁番号条地目線区の階"))
        return -1;
    // A floor mark stays with its number, however the letter was typed (23F, 二三Ｆ).
    if ((isNumeral(a) || isNumberAt(cells, i - 1)) && (first(b) == QChar(u'F') || first(b) == QChar(0xFF26)))
        return -1;
    // The house number goes on after 番 or 番地: 一番地一, 三五番地の二.
    if ((first(a) == QChar(u'番') || (first(a) == QChar(u'地') && i >= 2 && first(cells[i - 2]) == QChar(u'番'))) &&
        (isNumeral(b) || first(b) == QChar(u'の')))
        return -1;
    if ((first(a) == QChar(u'丁') && first(b) == QChar(u'目')) ||
        (first(a) == QChar(u'番') && first(b) == QChar(u'地')) ||
        (first(a) == QChar(u'号') && (first(b) == QChar(u'室') || first(b) == QChar(u'棟'))))
        return -1;
    // In this order of preference: before the building, after 丁目 番地 番 号, after the block
    // number, after the municipality, after the prefecture.
    const bool afterNumber = isNumberAt(cells, i - 1) || is(a, u"号");
    if (afterNumber && (isKatakana(b) || isLatin(b) || (isKanji(b) && !is(b, u"丁番号条地目"))))
        return 1;
    if ((first(a) == QChar(u'目') && i >= 2 && first(cells[i - 2]) == QChar(u'丁')) || is(a, u"番号") ||
        (first(a) == QChar(u'地') && i >= 2 && first(cells[i - 2]) == QChar(u'番')))
        return 2;
    if (isNumberAt(cells, i - 1))
        return 3;
    if (is(a, u"市区町村郡"))
        return 4;
    // Before the house number, after the town's name however it ends (…東官林地内｜二五五九番地九):
    // a number counted by 番地, 番, 号 or 丁目, or followed by a dash, the の of a lot or the end.
    if (isNumeral(b) && (isKanji(a) || isHiragana(a) || isKatakana(a))) {
        qsizetype j = i;
        while (j < cells.size() && isNumeral(cells[j]))
            ++j;
        if (j == cells.size() || isDash(cells[j]) || cells[j].kind == Cell::Space || is(cells[j], u"番丁号の"))
            return 4;
    }
    if (is(a, u"都道府県"))
        return 5;
    if (isKanji(a) && isHiragana(b))
        return 30; // okurigana stays with its kanji
    return 10;
}

namespace {

// The cells of a column without the blanks at its ends.
QList<Cell> trimmed(const QList<Cell>& cells, qsizetype from, qsizetype to)
{
    while (from < to && cells[from].kind == Cell::Space)
        ++from;
    while (to > from && cells[to - 1].kind == Cell::Space)
        --to;
    return cells.mid(from, to - from);
}

// Where the building starts in a Japanese address: the blank after the house number (its
// numerals, 号, 番, 番地 or 丁目), with place names in kanji before it; -1 when there is none
// (or the address is written the Western way, its number first). Where Japan Post's data knows
// the place name (it ends at `placeEnd`), what follows the house number after it is the building
// with or without a blank (2-10-15ハイツ北沢303).
qsizetype buildingStart(const QList<Cell>& cells, qsizetype placeEnd)
{
    bool placeNames = false;
    for (qsizetype i = 1; i + 1 < cells.size(); ++i) {
        placeNames |= isKanji(cells[i - 1]);
        if (placeNames && cells[i].kind == Cell::Space && cells[i - 1].kind != Cell::Space &&
            (isNumberAt(cells, i - 1) || is(cells[i - 1], u"号番地目")))
            return i;
    }
    if (placeEnd <= 0)
        return -1;
    qsizetype k = placeEnd;
    bool number = false;
    while (k < cells.size() && (isNumeral(cells[k]) || isDash(cells[k]) || is(cells[k], u"丁目番地号の"))) {
        number |= isNumeral(cells[k]);
        ++k;
    }
    if (!number || k + 1 >= cells.size() || cells[k].kind == Cell::Space)
        return -1;
    return isKatakana(cells[k]) || isLatin(cells[k]) || cells[k].kind == Cell::Sideways || isKanji(cells[k]) ? k : -1;
}

// What a search for breaks may do.
struct Limits {
    int worstBreak = std::numeric_limits<int>::max();
    qsizetype required = -1;  // no column runs on past it (a building starts its own column)
    bool shortColumns = true; // a column after the first may hold only a short house number
};

// What the search for breaks asks of a text again and again, for every size of type and count
// of columns: each column's length and characters, from running sums.
struct Text {
    const QList<Cell>& cells;
    QList<qreal> sum;       // ems before each cell
    QList<qsizetype> count; // characters before each cell, blanks not counted
    QList<qsizetype> words; // of them, those not of a house number

    explicit Text(const QList<Cell>& c) : cells(c), sum(c.size() + 1, 0), count(c.size() + 1, 0), words(c.size() + 1, 0)
    {
        for (qsizetype k = 0; k < c.size(); ++k) {
            sum[k + 1] = sum[k] + c[k].ems;
            count[k + 1] = count[k] + (c[k].kind == Cell::Space ? 0 : 1);
            const bool houseNumber = isNumeral(c[k]) || isDash(c[k]) || is(c[k], u"丁目番地号の");
            words[k + 1] = words[k] + (c[k].kind == Cell::Space || houseNumber ? 0 : 1);
        }
    }
    // The length of cells [i, j) as a column holds them, without the blanks at its ends.
    qreal lengthOf(qsizetype i, qsizetype j) const
    {
        while (i < j && cells[i].kind == Cell::Space)
            ++i;
        while (j > i && cells[j - 1].kind == Cell::Space)
            --j;
        return sum[j] - sum[i];
    }
    // Two or three characters of a house number alone in a column (「九八」 after 丁目) read as
    // a stray; a short place name or a building's own column does not.
    bool stray(qsizetype i, qsizetype j) const { return count[j] - count[i] <= 3 && words[j] == words[i]; }
};

// The least-penalty way into exactly `columns` columns that fit, `penalty` being each break's;
// empty when there is none.
QList<qsizetype> bestBreaks(const Text& t, const QList<int>& penalty, int columns, qreal firstCapacity,
                            qreal nextCapacity, const Limits& limits)
{
    const qsizetype n = t.cells.size();
    const qsizetype required = limits.required;
    constexpr int kNone = std::numeric_limits<int>::max();
    // best[c][j]: the least penalty for cells [0, j) in c columns, the last ending at j.
    QList<QList<int>> best(columns + 1, QList<int>(n + 1, kNone));
    QList<QList<qsizetype>> from(columns + 1, QList<qsizetype>(n + 1, -1));
    best[0][0] = 0;
    for (int c = 1; c <= columns; ++c) {
        const qreal capacity = c == 1 ? firstCapacity : nextCapacity;
        for (qsizetype j = 1; j <= n; ++j) {
            if (j < n && (penalty[j] < 0 || penalty[j] > limits.worstBreak))
                continue;
            // Later starts first: among equal penalties, earlier columns are the fuller.
            for (qsizetype i = j - 1; i >= 0; --i) {
                if (best[c - 1][i] == kNone)
                    continue;
                const qreal used = t.lengthOf(i, j);
                if (used > capacity + 1e-9 || (required > 0 && i < required && j > required))
                    break; // starting earlier only makes the column longer, or runs past the building
                const int p = i == 0 ? 0 : penalty[i];
                if ((i > 0 && (p < 0 || p > limits.worstBreak)) || (c == 1) != (i == 0))
                    continue;
                if (!limits.shortColumns && i > 0 && t.stray(i, j))
                    continue;
                if (best[c - 1][i] + p < best[c][j]) {
                    best[c][j] = best[c - 1][i] + p;
                    from[c][j] = i;
                }
            }
        }
    }
    if (best[columns][n] == kNone)
        return {};
    QList<qsizetype> breaks;
    for (qsizetype j = n, c = columns; c > 1; --c) {
        j = from[c][j];
        breaks.prepend(j);
    }
    return breaks;
}

// One cell per character of a text written across, classed as the break rules need: the
// character's offset kept, digits and hyphens read as numerals and dashes, Latin letters as a
// word.
QList<Cell> plainCells(const QString& text, QList<qsizetype>* offsets)
{
    QList<Cell> cells;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        Cell cell{QString(c)};
        if (c.isHighSurrogate() && i + 1 < text.size())
            cell.text += text[i + 1];
        if (c.isSpace())
            cell.kind = Cell::Space;
        else if (Vertical::isSmallKana(c))
            cell.kind = Cell::Small;
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            cell.text = QChar(0xFF10 + (c.unicode() - '0'));
        else if (c == QLatin1Char('-') || QStringLiteral("－‐―—–").contains(c))
            cell = Cell{QStringLiteral("－"), Cell::Rotated};
        else if (c.isLetter() && c.unicode() < 0x250)
            cell.kind = Cell::Sideways;
        offsets->append(i);
        i += cell.text.size() > 1 && c.isHighSurrogate() ? 1 : 0;
        cells << cell;
    }
    offsets->append(text.size());
    return cells;
}

} // namespace

QStringList wrapAcross(const QString& text, qreal width, const std::function<qreal(const QString&)>& widthOf)
{
    QList<qsizetype> at;
    const QList<Cell> cells = plainCells(text, &at);
    QStringList lines;
    qsizetype start = 0;
    while (start < cells.size()) {
        if (widthOf(text.mid(at[start])) <= width) {
            lines << text.mid(at[start]).trimmed();
            break;
        }
        // The furthest end that fits, and the best allowed break in the later half of the line.
        qsizetype full = start + 1;
        while (full < cells.size() && widthOf(text.mid(at[start], at[full + 1] - at[start])) <= width)
            ++full;
        qsizetype best = -1;
        int bestPenalty = std::numeric_limits<int>::max();
        for (qsizetype j = full; j > start; --j) {
            const int p = breakPenalty(cells, j);
            if (p < 0)
                continue;
            if (best >= 0 && widthOf(text.mid(at[start], at[j] - at[start])) < width / 2)
                break;
            if (p < bestPenalty) {
                best = j;
                bestPenalty = p;
            }
        }
        const qsizetype end = best > start ? best : full;
        lines << text.mid(at[start], at[end] - at[start]).trimmed();
        start = end;
        while (start < cells.size() && cells[start].kind == Cell::Space)
            ++start;
    }
    return lines;
}

Result layOut(const QString& text, const Vertical::Style& style, const QFont& font, const Area& area)
{
    Result r;
    const QList<Cell> cells = Vertical::cells(text, style, font);
    if (cells.isEmpty()) {
        r.fits = true;
        r.em = area.maxEm;
        return r;
    }
    // The place name's bounds in cells: each prefix of the text makes the same cells as the text
    // does up to there, at a bound between names.
    const auto cellsUpTo = [&](qsizetype end) { return Vertical::cells(text.left(end), style, font).size(); };
    const qsizetype placeEnd = area.placeEnd > 0 ? cellsUpTo(area.placeEnd) : 0;
    const qsizetype building = buildingStart(cells, placeEnd);
    QList<qsizetype> placeBreaks;
    for (qsizetype b : area.placeBreaks)
        if (b > 0 && b < area.placeEnd)
            placeBreaks << cellsUpTo(b);
    // Each break's penalty once, with what only the whole text tells: inside a place name no
    // break but after the prefecture or the city; a blank inside the building's name (第二コーポ
    // 三Ｆ, Sunny Heights) no good place either, nor what ends a place name in it.
    QList<int> penalty(cells.size() + 1, -1);
    for (qsizetype k = 1; k < cells.size(); ++k) {
        penalty[k] = breakPenalty(cells, k);
        if (penalty[k] >= 0 && building >= 0 && k > building && cells[k].kind == Cell::Space)
            penalty[k] = 6;
        // Inside the building's name 京都 or 港区 are no prefecture or ward to break after.
        if (building >= 0 && k > building && (penalty[k] == 4 || penalty[k] == 5))
            penalty[k] = 10;
        // Before the room number after the building's name, as a person breaks (レジデンス｜二〇一号室).
        if (penalty[k] > 3 && building >= 0 && k > building && isNumeral(cells[k]) && !isNumeral(cells[k - 1]) &&
            !isDash(cells[k - 1]) && cells[k - 1].kind != Cell::Space && roomNumberAt(cells, k))
            penalty[k] = 3;
    }
    const QList<int> anyPenalty = penalty;
    for (qsizetype k = 1; k < std::min(placeEnd, cells.size()); ++k)
        if (!placeBreaks.contains(k))
            penalty[k] = -1;
    const Text sums(cells);
    const qreal whole = sums.sum.last();
    // Good breaks (before the building or its room number, after 丁目 番地 番 号, the block
    // number or the municipality), at each size from the largest down one column more before the
    // type is made a tenth of a millimetre smaller (two columns at 4.1 mm read worse than three at
    // 5.6). Each first with the building at the start of its column and no stray short column,
    // then, where that cannot fit, without. Then any break allowed outside the place name, a building too long for one
    // column still starting its own, in a spare column where the area has one; then any break at all.
    struct Pass {
        int minColumns, maxColumns;
        Limits limits;
        bool anywhere = false;
    };
    constexpr int kGood = 5;
    const int most = area.maxColumns;
    const Pass passes[] = {
        {1, most, {kGood, building, false}},
        {1, most, {kGood, -1, true}},
        {1, most, {std::numeric_limits<int>::max(), building, true}},
        {most + 1, area.spareColumn && building >= 0 ? most + 1 : 0, {std::numeric_limits<int>::max(), building, true}},
        {1, most, {std::numeric_limits<int>::max(), -1, true}},
        {1, most, {std::numeric_limits<int>::max(), -1, true}, true}};
    for (const Pass& pass : passes) {
        for (qreal em = area.maxEm; em >= area.minEm - 1e-9; em -= 0.1) {
            const qreal firstCapacity = area.length / em;
            const qreal nextCapacity = firstCapacity - area.indent;
            for (int c = pass.minColumns; c <= pass.maxColumns; ++c) {
                if (c == 1 && whole > firstCapacity + 1e-9)
                    continue;
                const QList<qsizetype> breaks = c == 1 ? QList<qsizetype>()
                                                       : bestBreaks(sums, pass.anywhere ? anyPenalty : penalty, c,
                                                                    firstCapacity, nextCapacity, pass.limits);
                if (c > 1 && breaks.isEmpty())
                    continue;
                qsizetype start = 0;
                QList<qsizetype> ends = breaks;
                ends << cells.size();
                for (qsizetype b : ends) {
                    r.columns << trimmed(cells, start, b);
                    start = b;
                }
                r.em = em;
                r.fits = true;
                return r;
            }
        }
    }
    // Past the floor: laid out at the floor all the same, the columns filled in turn and the
    // last taking the rest, and said so; the building still starts a column of its own where one
    // is left for it, as it does on a card that fits. Printed so (the user's choice), the type is
    // made as small as the last column needs to stay inside the area.
    r.em = area.minEm;
    const qsizetype per = qsizetype(area.length / area.minEm);
    qsizetype start = 0;
    for (int c = 0; c < area.maxColumns && start < cells.size(); ++c) {
        qsizetype end = c + 1 == area.maxColumns
                            ? cells.size()
                            : std::min(cells.size(), start + per - (c ? qsizetype(area.indent) : 0));
        if (building > start && building < end && c + 1 < area.maxColumns)
            end = building;
        r.columns << trimmed(cells, start, end);
        start = end;
    }
    qreal longest = 0;
    for (qsizetype c = 0; c < r.columns.size(); ++c)
        longest = std::max(longest, Vertical::length(r.columns[c]) + (c ? area.indent : 0));
    if (longest * r.em > area.length)
        r.em = area.length / longest;
    return r;
}

} // namespace AddressLayout
