#pragma once

#include <QString>

// What the first page of an old Jet database (the Windows program's NDATA.mdb) says of itself.
// A Jet database password is no encryption: it is kept in the header under a fixed mask, and
// the file reads without it. It is decoded here only to compare it with what the user types.
struct JetHeader {
    bool valid = false;
    int version = 0;  // 3 or 4
    QString password; // empty when the file has none

    static JetHeader read(const QString& path);
    // From the file's first 256 bytes (fewer: not a Jet file).
    static JetHeader parse(QByteArray page);
    // Compared in constant time.
    bool passwordIs(const QString& typed) const;
};
