#include "exchange/Address.h"

#include <QString>

namespace Address {

namespace {

bool isJapanese(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF66 && u <= 0xFF9F) ||
           (u >= 0xF900 && u <= 0xFAFF) || c.isSurrogate();
}

bool anyJapanese(const QString& s)
{
    return std::any_of(s.begin(), s.end(), isJapanese);
}

bool isDigit(QChar c)
{
    return c.isDigit(); // full-width digits too
}

} // namespace

QString join(const Parts& p)
{
    // Parts are taken as they stand: an address of one part (as our own cards and most Japanese
    // ones carry it) comes back exactly, blanks and all.
    const QString &region = p.region, &locality = p.locality, &street = p.street, &extended = p.extended;
    if (anyJapanese(region + locality + street + extended)) {
        QString out;
        for (const QString& part : {region, locality, street}) {
            if (part.isEmpty())
                continue;
            if (!out.isEmpty() && isDigit(out.back()) && isDigit(part.front()))
                out += QLatin1Char(' ');
            out += part;
        }
        if (!extended.isEmpty())
            out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + extended;
        return out;
    }
    // A part that ends with its own comma ("Silicon Alley 5,") gets no second one.
    QString out;
    for (const QString& part : {street, extended, locality, region}) {
        if (part.isEmpty())
            continue;
        if (!out.isEmpty())
            out += out.endsWith(QLatin1Char(',')) ? QStringLiteral(" ") : QStringLiteral(", ");
        out += part;
    }
    return out;
}

} // namespace Address
