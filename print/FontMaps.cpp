/*
 * Reads a font's raw cmap bytes, big-endian, into a table from glyph to the text it draws, then
 * turns that table round to answer which glyph a sequence has. variant does this once for each
 * family and style and keeps the result in a map shared by all callers under one lock, so later
 * lookups only search the hash.
 */
#include "print/FontMaps.h"

#include <QMutex>
#include <QRawFont>
#include <QtEndian>

namespace FontMaps {

QHash<quint32, QString> beyondFirstPlane(const QByteArray& cmap)
{
    QHash<quint32, QString> out;
    if (cmap.size() < 4)
        return out;
    // Reads that would run past the end give 0, so a truncated table yields zero counts and
    // offsets there.
    const auto u16 = [&](qsizetype at) { return at + 2 <= cmap.size() ? qFromBigEndian<quint16>(cmap.constData() + at) : 0; };
    const auto u32 = [&](qsizetype at) { return at + 4 <= cmap.size() ? qFromBigEndian<quint32>(cmap.constData() + at) : 0; };
    const auto u24 = [&](qsizetype at) { return (quint32(u16(at)) << 8) | quint8(at + 2 < cmap.size() ? cmap.at(at + 2) : 0); };
    const int tables = u16(2);
    for (int t = 0; t < tables; ++t) {
        const qsizetype sub = u32(4 + 8 * t + 4);
        const int format = u16(sub);
        if (format == 12) {
            const quint32 groups = u32(sub + 12);
            for (quint32 g = 0; g < groups; ++g) {
                const qsizetype at = sub + 16 + 12 * qsizetype(g);
                const char32_t first = u32(at), last = u32(at + 4);
                const quint32 glyph = u32(at + 8);
                // Characters below 0x10000 are skipped, but the glyph is still counted from
                // `first`: a group starting at 0xFFFE with glyph 500 gives 0x10000 glyph 502.
                for (char32_t c = std::max<char32_t>(first, 0x10000); c <= last && c <= 0x10FFFF; ++c)
                    out.insert(glyph + (c - first), QString::fromUcs4(&c, 1));
            }
        } else if (format == 14) {
            const quint32 records = u32(sub + 6);
            for (quint32 r = 0; r < records; ++r) {
                const qsizetype at = sub + 10 + 11 * qsizetype(r);
                const char32_t selector = u24(at);
                const quint32 nonDefault = u32(at + 7);
                // Zero means the selector lists no glyphs of its own; followed as an offset, it
                // would read the subtable's header as a count.
                if (!nonDefault)
                    continue;
                const quint32 mappings = u32(sub + nonDefault);
                for (quint32 m = 0; m < mappings; ++m) {
                    const qsizetype map = sub + nonDefault + 4 + 5 * qsizetype(m);
                    const char32_t base = u24(map);
                    const quint32 glyph = u16(map + 3);
                    const char32_t pair[2] = {base, selector};
                    // A glyph already listed keeps its earlier text.
                    if (!out.contains(glyph))
                        out.insert(glyph, QString::fromUcs4(pair, 2));
                }
            }
        }
    }
    return out;
}

quint32 variant(const QRawFont& face, const QString& sequence)
{
    // Read once a face: a card draws the same few names again and again.
    static QMutex lock;
    static QHash<QString, QHash<QString, quint32>> byFace;
    QMutexLocker held(&lock);
    const QString key = face.familyName() + QLatin1Char('/') + face.styleName();
    auto it = byFace.find(key);
    if (it == byFace.end()) {
        QHash<QString, quint32> glyphs;
        const QHash<quint32, QString> named = beyondFirstPlane(face.fontTable("cmap"));
        for (auto n = named.cbegin(); n != named.cend(); ++n)
            glyphs.insert(n.value(), n.key());
        it = byFace.insert(key, glyphs);
    }
    // A sequence not in the hash gives 0.
    return it->value(sequence);
}

} // namespace FontMaps
