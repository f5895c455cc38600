// nurabe-jetread FILE [TABLE]: the only program that lets libmdb read an old Jet file. It puts
// limits on itself first, then writes the file's tables (and the rows of TABLE) to standard
// output for JetReader, which treats any other ending as the file's fault.
#include "legacy/JetReader.h"
#include "legacy/MdbSource.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

void limit(int resource, rlim_t value)
{
    const rlimit r{value, value};
    ::setrlimit(resource, &r);
}

} // namespace

int main(int argc, char** argv)
{
    // An address book, however old, fits in far less; a file claiming more is not one to believe.
    // (A sanitizer's shadow memory takes terabytes of address space: its own limits hold there.)
#ifndef NURABE_SANITIZED
    limit(RLIMIT_AS, rlim_t(1) << 30);
#endif
    limit(RLIMIT_CPU, 60);
    limit(RLIMIT_CORE, 0);
    ::prctl(PR_SET_DUMPABLE, 0);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() > 2)
        return 2;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    QDataStream wire(&out);
    QString error;
    const std::unique_ptr<MdbSource> source = MdbSource::open(args[0], &error);
    if (!source)
        return 3;
    const QStringList tables = source->tables();
    const bool hasTable = args.size() == 2 && tables.contains(args[1]);
    // Lists as a count and their names, which is how the reading side checks them.
    auto names = [&wire](const QStringList& list) {
        wire << quint32(list.size());
        for (const QString& n : list)
            wire << n;
    };
    wire << JetReader::Wire::Magic;
    names(tables);
    wire << hasTable;
    if (hasTable) {
        QStringList columns;
        unsigned declared = 0;
        bool headed = false;
        auto head = [&] {
            if (!headed) {
                names(columns);
                wire << quint32(declared);
            }
            headed = true;
        };
        const bool ok = source->read(args[1], &columns, &declared, [&](MdbSource::Row&& row) {
            head();
            wire << quint8(JetReader::Wire::RowFollows);
            for (const MdbSource::Value& v : row)
                wire << v.null << v.text;
        }, &error);
        head();
        wire << quint8(JetReader::Wire::End) << (ok ? QString() : error.isEmpty() ? QStringLiteral("unreadable") : error);
    }
    out.flush();
    return wire.status() == QDataStream::Ok ? 0 : 1;
}
