#include "print/Glyphs.h"

#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QTextLayout>

namespace Glyphs {

namespace {

// Laid out as Qt lays out any text, so that its fallback faces count: a glyph index of 0 is the
// face's own "no such glyph" box.
bool drawable(const QString& character, const QFont& font)
{
    QTextLayout layout(character, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return false;
    for (const QGlyphRun& run : runs)
        for (quint32 index : run.glyphIndexes())
            if (index == 0)
                return false;
    return true;
}

} // namespace

QString missing(const QString& text, const QFont& font)
{
    // The same few thousand characters come back card after card.
    static QMutex lock;
    static QHash<QString, QHash<char32_t, bool>> known;
    QString out;
    const QString key = font.key();
    for (char32_t c : text.toUcs4()) {
        if (c < 0x80 || QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control ||
            QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        const QString character = QString::fromUcs4(&c, 1);
        bool ok;
        {
            QMutexLocker held(&lock);
            const auto it = known[key].constFind(c);
            if (it != known[key].cend()) {
                ok = *it;
            } else {
                ok = drawable(character, font);
                known[key].insert(c, ok);
            }
        }
        if (!ok && !out.contains(character))
            out += character;
    }
    return out;
}

} // namespace Glyphs
