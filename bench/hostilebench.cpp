// Files made to hurt a reader, each at two sizes, read in a child process of its own: the peak
// memory over the child's baseline (the budget is 64 MB whatever the file), and how the time
// grows with the size (4x the file should take about 4x the time), beside `cp` of the same file.
#include "PeakMemory.h"

#include "exchange/Exchange.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

QByteArray repeated(const QByteArray& piece, qint64 bytes)
{
    QByteArray out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes)
        out += piece;
    return out;
}

struct Shape {
    const char* name;
    std::function<QByteArray(qint64)> make;
};

const Shape kShapes[] = {
    {"quoted-printable soft breaks",
     [](qint64 n) {
         return "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE:" + repeated("=E3=81=82=E3=81=84=\r\n", n) +
                "\r\nEND:VCARD\r\n";
     }},
    {"one folded value",
     [](qint64 n) { return "BEGIN:VCARD\r\nNOTE:" + repeated("abcdefghij\r\n ", n) + "\r\nEND:VCARD\r\n"; }},
    {"tiny properties", [](qint64 n) { return "BEGIN:VCARD\r\n" + repeated("X:1\r\n", n) + "END:VCARD\r\n"; }},
    // Each value is a text of its own in memory: counted by characters alone, a batch of such
    // cards held 80 MB.
    {"tiny values, many cards",
     [](qint64 n) { // 5000 values to a card
         return repeated("BEGIN:VCARD\r\nFN:x\r\n" + repeated("NOTE:1\r\n", 5000 * 8) + "END:VCARD\r\n", n);
     }},
    {"BEGIN:VCARD lines", [](qint64 n) { return repeated("BEGIN:VCARD\r\n", n); }},
    {"empty cards", [](qint64 n) { return repeated("BEGIN:VCARD\r\nEND:VCARD\r\n", n); }},
    {"CSV header of empty cells", [](qint64 n) { return "シメイ,氏名" + repeated(",", n) + "\r\n"; }},
    {"CSV row of commas", [](qint64 n) { return "シメイ,氏名\r\n" + repeated(",", n) + "\r\n"; }},
    {"CSV header of a,", [](qint64 n) { return "シメイ,氏名," + repeated("a,", n) + "\r\n"; }},
};

int child(const QString& path)
{
    const long before = peakKb();
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    QElapsedTimer t;
    t.start();
    int contacts = 0;
    Exchange::read(in, [&](Contact&&) { ++contacts; });
    std::printf("%ld %ld %lld\n", before, peakKb(), qint64(t.nsecsElapsed()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--child")
        return child(args[2]);
    QTemporaryDir dir;
    std::printf("%-30s %8s %12s %10s %16s\n", "hostile file", "MB", "peak MB", "time/cp", "time growth 4x");
    for (const Shape& s : kShapes) {
        double firstTime = 0;
        for (const qint64 mb : {4, 16}) {
            const QString path = dir.path() + "/f";
            {
                QFile f(path);
                f.open(QIODevice::WriteOnly);
                f.write(s.make(mb * 1024 * 1024));
            }
            QProcess p;
            p.start(app.applicationFilePath(), {"--child", path});
            p.waitForFinished(-1);
            const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
            QElapsedTimer t;
            t.start();
            QProcess::execute("cp", {path, path + ".copy"});
            const double cp = double(t.nsecsElapsed());
            if (v.size() != 3)
                continue;
            const double time = v[2].toDouble();
            std::printf("%-30s %8lld %12.1f %10.1f", s.name, mb, (v[1].toLong() - v[0].toLong()) / 1024.0, time / cp);
            if (firstTime > 0)
                std::printf(" %15.1fx", time / firstTime);
            std::printf("\n");
            firstTime = time;
        }
    }
    return 0;
}
