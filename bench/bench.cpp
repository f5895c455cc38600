// Times the address store and the windows on generated address books of growing size, each
// beside the sqlcipher shell (or cp) doing the same work on the same file in the same run, and
// prints the ratio. Lower is better; the goal is no ratio above 1.5. Each subject has its file.
#include "BenchBook.h"
#include "Subjects.h"
#include "platform/GuiProgram.h"
#include "platform/MsgBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication a(argc, argv);
    GuiProgram::setUpApplication(a);
    MsgBox::setAnswerer([](const Message&) { return Message::AnsOk; });
    QStringList args = a.arguments().mid(1);
    if (args.size() == 2 && args[0] == "--memory-child")
        return memoryChild(args[1]);
    if (args.size() == 2 && args[0] == "--import-memory-child")
        return importMemoryChild(args[1].toInt());
    if (args.size() == 2 && args[0] == "--export-memory-child")
        return exportMemoryChild(args[1]);
    if (args.size() == 1 && args[0] == "--exchange") {
        exchangeBench(10000);
        auto memory = [](const char* what, int n, const QStringList& childArgs) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), childArgs);
            child.waitForFinished(-1);
            const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
            if (kb.size() == 3)
                std::printf("%-34s %9d  peak %7.1f MB over a baseline of %.1f MB; the file is %.1f MB\n", what, n,
                            (kb[1].toLong() - kb[0].toLong()) / 1024.0, kb[0].toLong() / 1024.0,
                            kb[2].toLongLong() / 1e6);
        };
        for (int n : {1000, 10000, 50000}) {
            QTemporaryDir dir;
            make(dir.path() + "/NDATA.mdb", n, Realistic);
            memory("export memory, reading order", n, {"--export-memory-child", dir.path() + "/NDATA.mdb"});
            memory("import memory", n, {"--import-memory-child", QString::number(n)});
        }
        return 0;
    }
    // The encrypted book against the plain one alone: --encrypted N
    if (args.size() == 2 && args[0] == "--encrypted") {
        QTemporaryDir dir;
        make(dir.path() + "/NDATA.mdb", args[1].toInt(), Today);
        encryptedBench(dir.path(), args[1].toInt());
        return 0;
    }
    // A generated book to look at by hand: --make N PATH [realistic]
    if (args.size() >= 3 && args[0] == "--make") {
        make(args[2], args[1].toInt(), args.value(3) == "realistic" ? Realistic : Today);
        return 0;
    }
    QList<int> sizes;
    for (const QString& s : args)
        sizes << s.toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000};
    for (int n : sizes)
        for (Shape shape : {Today, Realistic}) {
            QTemporaryDir dir;
            QElapsedTimer t;
            t.start();
            make(dir.path() + "/NDATA.mdb", n, shape);
            std::printf("\n== %d records, %s (generated in %.1f s, file %.1f MB)\n", n,
                        shape == Today ? "200 readings, 36 keys" : "readings all but unique, keys with NULL",
                        t.elapsed() / 1000.0, QFileInfo(dir.path() + "/NDATA.mdb").size() / 1e6);
            storeBench(dir.path() + "/NDATA.mdb", n);
            windowBench(dir.path(), n);
            encryptedBench(dir.path(), n);
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {"--memory-child", dir.path()});
            child.waitForFinished(-1);
            const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
            if (kb.size() == 2)
                std::printf("%-34s %9d  peak %7.1f MB over a baseline of %.1f MB; the file is %.1f MB\n",
                            "list window memory, all rows read", n, (kb[1].toLong() - kb[0].toLong()) / 1024.0,
                            kb[0].toLong() / 1024.0, QFileInfo(dir.path() + "/NDATA.mdb").size() / 1e6);
        }
    return 0;
}
