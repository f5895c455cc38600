#include "print/PdfText.h"

#include "print/FontMaps.h"

#include <QFile>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QMap>
#include <QRawFont>
#include <QRegularExpression>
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
        const QList<QByteArray> subset = Font::fromFile(subsetFile).glyphs();
        QRawFont drawnSubset; // loaded only when two glyphs of the face are told apart by their looks
        QMap<quint32, QByteArray> map = mappings(pdf.stream(toUnicode));
        // The glyphs Qt named nothing, or a control character (its guess for a variation
        // selector's glyph), that have an outline to tell them by.
        QList<quint32> unnamed;
        for (quint32 cid = 1; cid < quint32(subset.size()); ++cid)
            if (!subset[cid].isEmpty() && (!map.contains(cid) || map.value(cid).toUInt(nullptr, 16) < 0x20))
                unnamed << cid;
        if (unnamed.isEmpty())
            continue;
        // The face the glyphs came from, by the name Qt gave it.
        const QRawFont face = QRawFont::fromFont(QFont(QString::fromLatin1(baseFont.mid(1))));
        if (!face.isValid())
            continue;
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
        QHash<qint16, QList<QPair<Shape, QString>>> byContours;
        const QHash<quint32, QString> named = FontMaps::beyondFirstPlane(face.fontTable("cmap"));
        for (auto n = named.cbegin(); n != named.cend(); ++n)
            if (n.key() < quint32(outlines.size()) && outlines[n.key()].size() >= 10) {
                Shape s = shapeOf(outlines[n.key()]);
                s.glyph = n.key();
                byContours[s.contours].append({s, n.value()});
            }
        bool any = false;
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
                    close = close && std::abs(candidate.box[i] - s.box[i]) <= 2;
                if (close)
                    near.append({candidate.glyph, text});
            }
            QString found;
            bool unique = near.size() == 1;
            if (unique) {
                found = near[0].second;
            } else if (near.size() > 1) {
                if (!drawnSubset.isValid())
                    drawnSubset = QRawFont(subsetFile, 48);
                const QRawFont drawnFace = QRawFont::fromFont(QFont(QString::fromLatin1(baseFont.mid(1))));
                QRawFont sized = drawnFace;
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
