#pragma once

#include "exchange/ReadResult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// RFC 4180 text: fields separated by commas, quoted where they hold commas, quotes or line
// breaks (a quote inside doubled), records ending in CR LF.
namespace Csv {

// Reads records as raw bytes, a chunk of the device at a time, so a file of any length takes
// the memory of one record. Splitting at the byte level is safe for UTF-8 and CP932 alike:
// neither uses the bytes of a quote, a comma or a line break inside a character.
class Reader {
public:
    explicit Reader(QIODevice& in) : m_in(in) {}
    // The next record; false at the end, or on an error (a quote left open, a field longer than
    // the limit), which *error then describes.
    bool next(QList<QByteArray>* fields, int* line, Issue* error);

private:
    bool fill();
    QIODevice& m_in;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    int m_line = 1;
};

QString field(const QString& value);                     // quoted when it must be
QString line(const QStringList& fields);                 // with its CR LF
void appendField(QByteArray& out, QByteArrayView value); // the same as field(), in UTF-8

constexpr qsizetype kMaxField = 16 * 1024 * 1024;
// Far past any address program's columns (Outlook writes about 90): a row of nothing but commas
// would otherwise cost far more memory than its bytes.
constexpr qsizetype kMaxFields = 4096;

} // namespace Csv
