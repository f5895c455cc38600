#include "platform/Fonts.h"

#include "platform/Twips.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QProcess>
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

namespace {

QString gsettings(const QProcessEnvironment& env, const char* key)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("gsettings"),
            {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QString::fromLatin1(key)});
    // A desktop without GNOME's tools, or one that hangs, leaves the design's size.
    if (!p.waitForFinished(2000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(500);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

qreal gnomePoints(const QProcessEnvironment& env)
{
    // 'Cantarell 11', 'Noto Sans CJK JP Bold 12': the size is the last word.
    QString font = gsettings(env, "font-name");
    if (font.size() >= 2 && font.startsWith(u'\'') && font.endsWith(u'\''))
        font = font.mid(1, font.size() - 2);
    bool ok = false;
    const qreal points = font.section(u' ', -1).toDouble(&ok);
    if (!ok || points <= 0)
        return 0;
    const qreal factor = gsettings(env, "text-scaling-factor").toDouble(&ok);
    return points * (ok && factor > 0 ? factor : 1.0);
}

bool gnomeFontUnread(const QProcessEnvironment& env, bool gtkThemeInstalled)
{
    const QStringList desktops = env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':');
    if (!desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive))
        return false;
    const QString theme = env.value(QStringLiteral("QT_QPA_PLATFORMTHEME")).section(u':', 0, 0).toLower();
    if (theme.isEmpty())
        return !gtkThemeInstalled;
    return theme == QLatin1String("gnome");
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
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const bool gtk = QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                       QStringLiteral("/platformthemes/libqgtk3.so"));
    if (gnomeFontUnread(env, gtk))
        if (const qreal gnome = gnomePoints(env); gnome > 0)
            points = gnome;
    return points > 0 ? std::max<qreal>(1.0, points / kDesignPoints) : 1.0;
}

QFont design(const QString& family, qreal points)
{
    QFont f(family);
    f.setPointSizeF(points * Twips::fontScale());
    return f;
}

} // namespace Fonts
