#include "report/Vertical.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Vertical {

QString convert(const QString& text)
{
    static const QString kanjiDigits = QStringLiteral("〇一二三四五六七八九");
    // NFKC turns half-width katakana and full-width Latin into their ordinary forms first.
    const QString n = text.normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(n.size());
    for (QChar c : n) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            out += kanjiDigits[u - '0'];
        else if (u == ' ')
            out += QChar(0x3000);
        else if (u > ' ' && u < 0x7F)
            out += QChar(char16_t(u + 0xFEE0)); // the full-width block mirrors ASCII
        else
            out += c;
    }
    return out;
}

bool isRotated(QChar c)
{
    static const QString rotated = QStringLiteral("ー－―—‐–～〜（）［］｛｝＜＞＝「」『』【】〔〕〈〉《》…‥：；｜→←");
    return rotated.contains(c);
}

static bool isCornerPunctuation(QChar c)
{
    return c == QChar(0x3001) || c == QChar(0x3002) || c == QChar(0xFF0C) || c == QChar(0xFF0E);
}

void drawColumn(QPainter& p, const QString& text, QPointF topCentre, qreal length, const QFont& font)
{
    const QList<uint> chars = text.toUcs4();
    if (chars.isEmpty() || length <= 0)
        return;
    const qreal em = QFontMetricsF(font, p.device()).height();
    const qreal pitch = std::min(em, length / chars.size());
    p.save();
    p.setFont(font);
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t u = chars[i];
        const QString glyph = QString::fromUcs4(&u, 1);
        const QPointF centre(topCentre.x(), topCentre.y() + pitch * (i + 0.5));
        p.save();
        p.translate(centre);
        p.scale(1.0, pitch / em); // compression: glyphs get shorter, the line never longer
        if (glyph.size() == 1 && isRotated(glyph[0]))
            p.rotate(90);
        else if (glyph.size() == 1 && isCornerPunctuation(glyph[0]))
            p.translate(em * 0.6, -em * 0.6); // 、and 。sit at the top right of their cell
        p.drawText(QRectF(-em / 2, -em / 2, em, em), Qt::AlignCenter, glyph);
        p.restore();
    }
    p.restore();
}

} // namespace Vertical
