#pragma once

#include "exchange/Contact.h"

#include <QString>
#include <QStringList>

// RFC 4180 text: fields separated by commas, quoted where they hold commas, quotes or line
// breaks (a quote inside doubled), records ending in CR LF.
namespace Csv {

struct Record {
    QStringList fields;
    int line = 0; // where the record starts, 1-based
};

// Splits decoded text into records. A quote left open at the end, or a field longer than the
// limit, is an error issue and stops the reading there.
QList<Record> parse(const QString& text, QList<Issue>* issues);

QString field(const QString& value);     // quoted when it must be
QString line(const QStringList& fields); // with its CR LF

constexpr qsizetype kMaxField = 16 * 1024 * 1024;

} // namespace Csv
