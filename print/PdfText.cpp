#include "print/PdfText.h"

#include "print/FontMaps.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QMutex>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QMap>
#include <QRawFont>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QtEndian>

namespace PdfText {

namespace {

// The objects of a PDF as Qt writes it: "N 0 obj … endobj", every stream's length a number or a
// reference to one.
struct Pdf {
    QByteArray bytes;
    QHash<int, QByteArray> objects; // number → what is between "obj" and "endobj"

    explicit Pdf(QByteArray b) : bytes(std::move(b))
    {
        static const QRegularExpression start(QStringLiteral("(?:^|\\n)(\\d+) 0 obj\\s"));
        for (auto it = start.globalMatch(QString::fromLatin1(bytes)); it.hasNext();) {
            const auto m = it.next();
            const qsizetype from = m.capturedEnd();
            const qsizetype end = bytes.indexOf("endobj", from);
            if (end > from)
                objects.insert(m.captured(1).toInt(), bytes.mid(from, end - from));
        }
    }
    // A dictionary's value after `key`, as text (up to the next key or the end of the line).
    static QByteArray value(const QByteArray& object, const QByteArray& key)
    {
        const QRegularExpression re(QStringLiteral("/%1\\s+(/?[^/\\n>]+)").arg(QString::fromLatin1(key)));
        const qsizetype stream = object.indexOf("stream");
        const auto m = re.match(QString::fromLatin1(stream < 0 ? object : object.left(stream)));
        return m.hasMatch() ? m.captured(1).trimmed().toLatin1() : QByteArray();
    }
    static int reference(const QByteArray& v)
    {
        static const QRegularExpression re(QStringLiteral("^\\[?\\s*(\\d+) 0 R"));
        const auto m = re.match(QString::fromLatin1(v));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QByteArray stream(int number) const
    {
        const QByteArray o = objects.value(number);
        const qsizetype at = o.indexOf("stream");
        if (at < 0)
            return {};
        QByteArray length = value(o, "Length");
        if (const int ref = reference(length); ref >= 0)
            length = objects.value(ref).trimmed();
        qsizetype from = at + 6;
        if (o.mid(from, 2) == "\r\n")
            from += 2;
        else if (o.mid(from, 1) == "\n")
            from += 1;
        const QByteArray raw = o.mid(from, length.toLongLong());
        if (!o.left(at).contains("/FlateDecode"))
            return raw;
        // qUncompress wants the length first; a guess is enough, it grows to what is needed.
        QByteArray sized(4, '\0');
        qToBigEndian<quint32>(quint32(std::min<qsizetype>(raw.size() * 8, 64 << 20)), sized.data());
        return qUncompress(sized + raw);
    }
};

// The tables of a TrueType font.
struct Font {
    QHash<QByteArray, QByteArray> tables;

    static Font fromFile(const QByteArray& data)
    {
        Font f;
        if (data.size() < 12)
            return f;
        const auto u16 = [&](qsizetype at) { return qFromBigEndian<quint16>(data.constData() + at); };
        const auto u32 = [&](qsizetype at) { return qFromBigEndian<quint32>(data.constData() + at); };
        const int count = u16(4);
        for (int i = 0; i < count && 12 + 16 * (i + 1) <= data.size(); ++i) {
            const qsizetype at = 12 + 16 * i;
            const quint32 offset = u32(at + 8), length = u32(at + 12);
            if (qsizetype(offset) + length <= data.size())
                f.tables.insert(data.mid(at, 4), data.mid(offset, length));
        }
        return f;
    }
    // Each glyph's outline as its bytes; empty for a glyph without one.
    QList<QByteArray> glyphs() const
    {
        const QByteArray head = tables.value("head"), loca = tables.value("loca"), glyf = tables.value("glyf"),
                         maxp = tables.value("maxp");
        QList<QByteArray> out;
        if (head.size() < 54 || maxp.size() < 6)
            return out;
        const bool longOffsets = qFromBigEndian<qint16>(head.constData() + 50) == 1;
        const int count = qFromBigEndian<quint16>(maxp.constData() + 4);
        const auto offset = [&](int g) -> qsizetype {
            if (longOffsets)
                return (g + 1) * 4 <= loca.size() ? qFromBigEndian<quint32>(loca.constData() + g * 4) : -1;
            return (g + 1) * 2 <= loca.size() ? 2 * qsizetype(qFromBigEndian<quint16>(loca.constData() + g * 2)) : -1;
        };
        for (int g = 0; g < count; ++g) {
            const qsizetype from = offset(g), to = offset(g + 1);
            out << (from >= 0 && to > from && to <= glyf.size() ? glyf.mid(from, to - from) : QByteArray());
        }
        return out;
    }
};

// A face's PostScript name, from its name table (name 6, in Windows' UTF-16 or the Mac's ASCII).
QByteArray postscriptName(const QRawFont& face)
{
    const QByteArray name = face.fontTable("name");
    if (name.size() < 6)
        return {};
    const auto u16 = [&](qsizetype at) { return at + 2 <= name.size() ? qFromBigEndian<quint16>(name.constData() + at) : 0; };
    const int count = u16(2), strings = u16(4);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + 12 * i;
        if (u16(at + 6) != 6)
            continue;
        const int platform = u16(at), length = u16(at + 8), offset = u16(at + 10);
        const QByteArray raw = name.mid(strings + offset, length);
        if (platform == 3 || platform == 0) {
            QByteArray out;
            for (qsizetype k = 1; k < raw.size(); k += 2)
                out += raw[k];
            return out;
        }
        return raw;
    }
    return {};
}

// The face Qt's PDF names by its PostScript name (IPAmjMincho, KleeOne-Regular): asked for by that
// name, else found among the families the machine has.
QRawFont faceNamed(const QByteArray& postscript)
{
    static QMutex lock;
    static QHash<QByteArray, QRawFont> known;
    QMutexLocker held(&lock);
    if (const auto it = known.constFind(postscript); it != known.cend())
        return *it;
    QRawFont found;
    const QRawFont asked = QRawFont::fromFont(QFont(QString::fromLatin1(postscript)));
    if (asked.isValid() && postscriptName(asked) == postscript) {
        found = asked;
    } else {
        for (const QString& family : QFontDatabase::families()) {
            const QRawFont candidate = QRawFont::fromFont(QFont(family));
            if (candidate.isValid() && postscriptName(candidate) == postscript) {
                found = candidate;
                break;
            }
        }
    }
    known.insert(postscript, found);
    return found;
}

// The CMap a font's ToUnicode holds, CID → UTF-16 as hex, from Qt's ranges and single codes.
QMap<quint32, QByteArray> mappings(const QByteArray& cmap)
{
    QMap<quint32, QByteArray> out;
    static const QRegularExpression ranges(QStringLiteral("beginbfrange(.*?)endbfrange"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression range(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(\\[[^\\]]*\\]|<[0-9A-Fa-f]+>)"));
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]+)>"));
    const QString text = QString::fromLatin1(cmap);
    for (auto b = ranges.globalMatch(text); b.hasNext();)
        for (auto r = range.globalMatch(b.next().captured(1)); r.hasNext();) {
            const auto m = r.next();
            const quint32 lo = m.captured(1).toUInt(nullptr, 16), hi = m.captured(2).toUInt(nullptr, 16);
            if (m.captured(3).startsWith(QLatin1Char('['))) {
                quint32 cid = lo;
                for (auto h = hex.globalMatch(m.captured(3)); h.hasNext() && cid <= hi; ++cid)
                    out.insert(cid, h.next().captured(1).toLatin1());
            } else {
                const quint32 first = m.captured(3).mid(1, m.captured(3).size() - 2).toUInt(nullptr, 16);
                for (quint32 cid = lo; cid <= hi && cid - lo < 0x10000; ++cid)
                    out.insert(cid, QByteArray::number(first + (cid - lo), 16).rightJustified(4, '0'));
            }
        }
    static const QRegularExpression chars(QStringLiteral("beginbfchar(.*?)endbfchar"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression one(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    for (auto b = chars.globalMatch(text); b.hasNext();)
        for (auto c = one.globalMatch(b.next().captured(1)); c.hasNext();) {
            const auto m = c.next();
            out.insert(m.captured(1).toUInt(nullptr, 16), m.captured(2).toLatin1());
        }
    return out;
}

// How unlike two glyph outlines are: the area where one is filled and the other not, in pixels
// of a drawing of both at the same size.
qint64 difference(const QPainterPath& a, const QPainterPath& b)
{
    const QRectF box = a.boundingRect().united(b.boundingRect());
    if (box.isEmpty())
        return 0;
    QImage x(box.size().toSize() + QSize(2, 2), QImage::Format_Alpha8);
    QImage y = x;
    for (auto [image, path] : {std::pair<QImage*, const QPainterPath*>{&x, &a}, {&y, &b}}) {
        image->fill(0);
        QPainter p(image);
        p.translate(-box.topLeft() + QPointF(1, 1));
        p.fillPath(*path, Qt::black);
    }
    qint64 d = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            d += std::abs(int(x.constScanLine(r)[c]) - int(y.constScanLine(r)[c]));
    return d;
}

QByteArray utf16Hex(const QString& s)
{
    QByteArray out;
    for (QChar c : s)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out;
}

QByteArray cmapText(const QMap<quint32, QByteArray>& map)
{
    QByteArray body;
    QList<quint32> cids = map.keys();
    for (qsizetype i = 0; i < cids.size(); i += 100) {
        const qsizetype n = std::min<qsizetype>(100, cids.size() - i);
        body += QByteArray::number(n) + " beginbfchar\n";
        for (qsizetype k = i; k < i + n; ++k)
            body += '<' + QByteArray::number(cids[k], 16).rightJustified(4, '0').toUpper() + "> <" + map.value(cids[k]) +
                    ">\n";
        body += "endbfchar\n";
    }
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\n"
           "endcodespacerange\n" +
           body + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

} // namespace

bool nameGlyphs(QByteArray& bytes)
{
    const Pdf pdf(bytes);
    QMap<int, QByteArray> rewritten; // ToUnicode object → its new text
    for (auto it = pdf.objects.cbegin(); it != pdf.objects.cend(); ++it) {
        const QByteArray& o = it.value();
        if (!o.contains("/Subtype /Type0") || !o.contains("/ToUnicode"))
            continue;
        const int toUnicode = Pdf::reference(Pdf::value(o, "ToUnicode"));
        const int cidFont = Pdf::reference(Pdf::value(o, "DescendantFonts"));
        const int descriptor = Pdf::reference(Pdf::value(pdf.objects.value(cidFont), "FontDescriptor"));
        const int fontFile = Pdf::reference(Pdf::value(pdf.objects.value(descriptor), "FontFile2"));
        const QByteArray baseFont = Pdf::value(o, "BaseFont");
        if (toUnicode < 0 || fontFile < 0 || baseFont.isEmpty())
            continue;
        const QByteArray subsetFile = pdf.stream(fontFile);
        const Font written = Font::fromFile(subsetFile);
        const QList<QByteArray> subset = written.glyphs();
        QRawFont drawnSubset; // loaded only when two glyphs of the face are told apart by their looks
        QMap<quint32, QByteArray> map = mappings(pdf.stream(toUnicode));
        // The glyphs Qt named nothing, or a control character (its guess for a variation
        // selector's glyph), that have an outline to tell them by.
        QList<quint32> unnamed;
        for (quint32 cid = 1; cid < quint32(subset.size()); ++cid)
            if (!subset[cid].isEmpty() && (!map.contains(cid) || map.value(cid).toUInt(nullptr, 16) < 0x20))
                unnamed << cid;
        // Qt names a glyph by the first character of the first plane the face draws with it:
        // where a face draws a radical or an old form with the glyph of the character itself
        // (クレー draws ⻘ and 青, 戶 and 戸 alike), the text read ⻘ and 戶. The character of the
        // everyday set (JIS X 0208) that the glyph is drawn for is what was drawn.
        // In the everyday set: through Shift_JIS and back unchanged (a converter keeps its error
        // once it has met one: a fresh one each time).
        const auto everyday = [](const QString& c) {
            QStringEncoder jis("Shift_JIS");
            QStringDecoder back("Shift_JIS");
            const QByteArray code = jis.encode(c);
            return !jis.hasError() && QString(back.decode(code)) == c;
        };
        QList<quint32> oddlyNamed;
        for (auto m = map.cbegin(); m != map.cend(); ++m) {
            const uint code = m.value().size() == 4 ? m.value().toUInt(nullptr, 16) : 0;
            if (((code >= 0x2E80 && code <= 0x2FDF) || (code >= 0x3400 && code <= 0x9FFF) ||
                 (code >= 0xF900 && code <= 0xFAFF)) &&
                !everyday(QString(QChar(char16_t(code)))))
                oddlyNamed << m.key();
        }
        if (unnamed.isEmpty() && oddlyNamed.isEmpty())
            continue;
        // The face the glyphs came from, by the name Qt gave it.
        const QRawFont face = faceNamed(baseFont.mid(1));
        if (!face.isValid())
            continue;
        bool any = false;
        if (!oddlyNamed.isEmpty()) {
            QHash<quint32, QString> everydayOf; // glyph → the everyday character it draws
            for (char16_t c = 0x4E00; c <= 0x9FFF; ++c) {
                const QString character(QChar{c});
                if (!everyday(character))
                    continue;
                const quint32 g = face.glyphIndexesForString(character).value(0);
                if (g && !everydayOf.contains(g))
                    everydayOf.insert(g, character);
            }
            for (quint32 cid : oddlyNamed) {
                const QString named = QString(QChar(char16_t(map.value(cid).toUInt(nullptr, 16))));
                if (const QString better = everydayOf.value(face.glyphIndexesForString(named).value(0));
                    !better.isEmpty()) {
                    map.insert(cid, utf16Hex(better));
                    any = true;
                }
            }
        }
        if (unnamed.isEmpty()) {
            if (any)
                rewritten.insert(toUnicode, cmapText(map));
            continue;
        }
        Font original;
        for (const char* t : {"head", "loca", "glyf", "maxp"})
            original.tables.insert(t, face.fontTable(t));
        const QList<QByteArray> outlines = original.glyphs();
        // Qt writes each glyph again from its outline (its points differ, its bounds may be a unit
        // off), keeping its number of contours: those tell it, where no other glyph of the face
        // comes as near.
        struct Shape {
            qint16 contours, box[4];
            quint32 glyph = 0;
        };
        const auto shapeOf = [](const QByteArray& glyph) {
            Shape s{qFromBigEndian<qint16>(glyph.constData()), {}};
            for (int i = 0; i < 4; ++i)
                s.box[i] = qFromBigEndian<qint16>(glyph.constData() + 2 + 2 * i);
            return s;
        };
        // Qt writes every face in units of its own em (2 048): a face of another em (クレー's 1 000)
        // has its bounds scaled to compare.
        const auto unitsPerEm = [](const QByteArray& head) {
            return head.size() >= 20 ? qFromBigEndian<quint16>(head.constData() + 18) : 0;
        };
        const int ownEm = unitsPerEm(face.fontTable("head")), writtenEm = unitsPerEm(written.tables.value("head"));
        const qreal scale = ownEm > 0 && writtenEm > 0 ? qreal(writtenEm) / ownEm : 1;
        QHash<qint16, QList<QPair<Shape, QString>>> byContours;
        const QHash<quint32, QString> named = FontMaps::beyondFirstPlane(face.fontTable("cmap"));
        for (auto n = named.cbegin(); n != named.cend(); ++n)
            if (n.key() < quint32(outlines.size()) && outlines[n.key()].size() >= 10) {
                Shape s = shapeOf(outlines[n.key()]);
                for (qint16& v : s.box)
                    v = qint16(qRound(v * scale));
                s.glyph = n.key();
                byContours[s.contours].append({s, n.value()});
            }
        for (quint32 cid : unnamed) {
            if (subset[cid].size() < 10)
                continue;
            const Shape s = shapeOf(subset[cid]);
            // Those near it; where there are several (a character's variants are often alike),
            // the one that looks like it when both are drawn.
            QList<QPair<quint32, QString>> near;
            for (const auto& [candidate, text] : byContours.value(s.contours)) {
                bool close = true;
                for (int i = 0; i < 4; ++i)
                    close = close && std::abs(candidate.box[i] - s.box[i]) <= 2 + int(scale);
                if (close)
                    near.append({candidate.glyph, text});
            }
            // Some faces' glyphs come out of Qt's writing with their contours joined or split
            // (クレー's): then every glyph of about its bounds, told apart by their looks.
            bool looseMatch = false;
            if (near.isEmpty()) {
                for (const auto& shapes : byContours)
                    for (const auto& [candidate, text] : shapes) {
                        bool close = true;
                        for (int i = 0; i < 4; ++i)
                            close = close && std::abs(candidate.box[i] - s.box[i]) <= 24;
                        if (close)
                            near.append({candidate.glyph, text});
                    }
                looseMatch = true;
            }
            QString found;
            bool unique = near.size() == 1 && !looseMatch;
            if (unique) {
                found = near[0].second;
            } else if (!near.isEmpty()) {
                if (!drawnSubset.isValid())
                    drawnSubset = QRawFont(subsetFile, 48);
                QRawFont sized = face;
                sized.setPixelSize(48);
                const QPainterPath mine = drawnSubset.pathForGlyph(cid);
                qint64 best = std::numeric_limits<qint64>::max();
                for (const auto& [glyph, text] : near) {
                    const qint64 d = difference(mine, sized.pathForGlyph(glyph));
                    if (d < best) {
                        best = d;
                        found = text;
                        unique = true;
                    } else if (d == best && text != found) {
                        // Alike to the pixel (a face may draw two sequences the same): what they
                        // share, the character without its selector.
                        const QString base = text.left(text.at(0).isHighSurrogate() ? 2 : 1);
                        unique = unique && found.startsWith(base);
                        found = base;
                    }
                }
                // Told by looks alone, it must look nearly the same: a tenth of its ink at most.
                if (looseMatch && best > difference(mine, QPainterPath()) / 10)
                    unique = false;
            }
            if (unique && !found.isEmpty()) {
                map.insert(cid, utf16Hex(found));
                any = true;
            }
        }
        if (any)
            rewritten.insert(toUnicode, cmapText(map));
    }
    if (rewritten.isEmpty())
        return false;
    // An update at the end of the file: the new objects, their cross references, and a trailer
    // pointing back at the old ones.
    static const QRegularExpression startxref(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    static const QRegularExpression trailer(QStringLiteral("trailer\\s*<<(.*?)>>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QString tail = QString::fromLatin1(pdf.bytes.right(4096));
    const auto previous = startxref.match(tail);
    QRegularExpressionMatch dict;
    for (auto t = trailer.globalMatch(tail); t.hasNext();)
        dict = t.next();
    if (!previous.hasMatch() || !dict.hasMatch())
        return false;
    const QByteArray size = Pdf::value("<<" + dict.captured(1).toLatin1(), "Size");
    const QByteArray root = Pdf::value("<<" + dict.captured(1).toLatin1(), "Root");
    const QByteArray info = Pdf::value("<<" + dict.captured(1).toLatin1(), "Info");
    QByteArray update = pdf.bytes.endsWith('\n') ? QByteArray() : QByteArray("\n");
    qsizetype at = pdf.bytes.size() + update.size();
    QByteArray xref = "xref\n";
    for (auto r = rewritten.cbegin(); r != rewritten.cend(); ++r) {
        const QByteArray object = QByteArray::number(r.key()) + " 0 obj\n<< /Length " +
                                  QByteArray::number(r.value().size()) + " >>\nstream\n" + r.value() +
                                  "\nendstream\nendobj\n";
        xref += QByteArray::number(r.key()) + " 1\n" + QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
        update += object;
        at += object.size();
    }
    update += xref + "trailer\n<< /Size " + size + " /Root " + root + (info.isEmpty() ? "" : " /Info " + info) +
              " /Prev " + previous.captured(1).toLatin1() + " >>\nstartxref\n" + QByteArray::number(at) + "\n%%EOF\n";
    bytes += update;
    return true;
}

bool nameGlyphs(QFile& pdf)
{
    if (!pdf.seek(0))
        return false;
    QByteArray bytes = pdf.readAll();
    const qsizetype before = bytes.size();
    if (!nameGlyphs(bytes))
        return false;
    const QByteArray update = bytes.mid(before);
    return pdf.seek(before) && pdf.write(update) == update.size() && pdf.flush();
}

} // namespace PdfText
