#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QStringDecoder>

// Reading that does not depend on how the bytes arrive: a pipe may hand over five bytes now and
// the rest later, and a standard input left non-blocking by a shell answers "nothing yet".
namespace Stream {

// At least one byte, or 0 at the end (or -1 on an error); waits for a pipe that has none yet.
qint64 readSome(QIODevice& in, char* data, qint64 max);
// Up to `max` bytes, fewer only at the end.
QByteArray readUpTo(QIODevice& in, qint64 max);

// `head` (already read from `rest`) followed by what `rest` still has.
class Prefixed : public QIODevice {
public:
    Prefixed(QByteArray head, QIODevice& rest);
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 max) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_head;
    qsizetype m_at = 0;
    QIODevice& m_rest;
};

// A UTF-16 file (as some address programs on Windows write) read as UTF-8, a piece at a time;
// its byte order mark says which order its bytes are in, and is dropped.
class FromUtf16 : public QIODevice {
public:
    FromUtf16(QIODevice& in, bool bigEndian);
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_in;
    QStringDecoder m_decoder;
    QByteArray m_out;
    qsizetype m_at = 0;
};

// Whether bytes start with a UTF-16 byte order mark; *bigEndian says which.
bool utf16Bom(QByteArrayView start, bool* bigEndian);

} // namespace Stream
