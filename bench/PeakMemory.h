#pragma once

#include <QFile>

// The process's peak resident memory so far, in KiB (VmHWM): what a benchmark child reports
// before and after the work it measures.
inline long peakKb()
{
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}
