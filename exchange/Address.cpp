#include "exchange/Address.h"

#include <QRegularExpression>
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

Parts split(const QString& address, const Splitter& splitter)
{
    Parts p;
    const qsizetype space = address.indexOf(QRegularExpression(QStringLiteral("[ \\x{3000}]")));
    const QString place = space < 0 ? address : address.left(space);
    p.extended = space < 0 ? QString() : address.mid(space + 1).trimmed();
    if (splitter) {
        const Parts known = splitter(place);
        if (!known.locality.isEmpty()) {
            p.region = known.region;
            p.locality = known.locality;
            p.street = known.street;
            return p;
        }
    }
    static const QRegularExpression pref(QStringLiteral("^(東京都|北海道|(?:京都|大阪)府|.{2,3}県)"));
    // 郡 and its town; a city and its ward (四日市市, 廿日市市 and 野々市市 end in 市市); a ward of
    // Tokyo; a town or village. A name that no ending fits stays with the town.
    static const QRegularExpression city(
        QStringLiteral("^(.{1,4}?郡.{1,5}?[町村]|.{1,5}?市市?(?:.{1,4}?区)?|.{1,4}?区|.{1,5}?[町村])"));
    QString rest = place;
    if (const auto m = pref.match(rest); m.hasMatch()) {
        p.region = m.captured(1);
        rest = rest.mid(m.capturedLength(1));
    }
    if (const auto m = city.match(rest); m.hasMatch() && !p.region.isEmpty()) {
        p.locality = m.captured(1);
        rest = rest.mid(m.capturedLength(1));
    }
    p.street = rest;
    return p;
}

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
