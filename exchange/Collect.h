#pragma once

#include "exchange/ReadResult.h"

#include <QBuffer>

// The contacts a reader hands on one at a time, read from bytes and collected in the result.
template <class Read> ReadResult collect(const QByteArray& bytes, Read&& read)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QList<Contact> contacts;
    ReadResult r = read(buffer, [&contacts](Contact&& c) { contacts << std::move(c); });
    r.contacts = std::move(contacts);
    return r;
}
