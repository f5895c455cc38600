#include "platform/Fonts.h"

#include <QFont>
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

} // namespace Fonts
