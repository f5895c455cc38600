#include "platform/Fonts.h"

#include "platform/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace Fonts {

void substitute()
{
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho"));
    // Vertical lines want every kana a full cell wide, as the fixed-pitch face has them; the
    // characters of names it lacks (𠮷, 髙 and the other 外字) come from IPAmj明朝.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ 明朝"),
                               QStringList{QStringLiteral("IPAMincho"), QStringLiteral("IPAmjMincho")});
}

qreal desktopScale()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return 1.0;
    const QFont f = QGuiApplication::font();
    qreal points = f.pointSizeF();
    if (points <= 0 && f.pixelSize() > 0) {
        const QScreen* s = QGuiApplication::primaryScreen();
        points = f.pixelSize() * 72.0 / (s ? s->logicalDotsPerInch() : 96.0);
    }
    return points > 0 ? std::max<qreal>(1.0, points / kDesignPoints) : 1.0;
}

QFont design(const QString& family, qreal points)
{
    QFont f(family);
    f.setPointSizeF(points * Twips::fontScale());
    return f;
}

} // namespace Fonts
