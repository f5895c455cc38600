// An old Jet book read through libmdb, as the contained reader program does: every table, every
// row. libmdb's own faults show here too; the programs meet them only in that child.
#include "legacy/MdbSource.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // libmdb opens a path: the input is given one without touching the disk.
    const int fd = memfd_create("jet", 0);
    if (fd < 0 || ::write(fd, data, size) != ssize_t(size)) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    QString error;
    if (const auto source = MdbSource::open(QStringLiteral("/proc/self/fd/%1").arg(fd), &error)) {
        for (const QString& table : source->tables()) {
            QStringList columns;
            unsigned declared = 0;
            source->read(table, &columns, &declared, [](MdbSource::Row&&) {}, &error);
        }
    }
    ::close(fd);
    return 0;
}
