// nurabe-icon FOLDER: the program's own icon as PNGs for the desktop's icon theme, one file a
// size (FOLDER/SIZExSIZE/apps/nurabe.png), 16 to 256 pixels.
#include "platform/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // No display is needed to draw it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: nurabe-icon FOLDER\n");
        return 2;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[1]).arg(size);
        if (!QDir().mkpath(dir) || !AppIcon::pixmap(size).save(dir + QStringLiteral("/nurabe.png"))) {
            std::fprintf(stderr, "nurabe-icon: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
