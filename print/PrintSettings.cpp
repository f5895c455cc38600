/*
 * Turns the print options into short text values in the program's settings and reads them back.
 * load and save mirror each other: what one writes as a word or an "x,y" pair the other must
 * recognise, and both find a printer's position through offsetKey. unreadable is a separate pass
 * over the stored numbers that only reports and changes nothing. The records left out are kept as
 * one comma-separated line of ids. Nothing is cached here, so each call works on the Settings it
 * is given.
 */
#include "print/PrintSettings.h"

#include "print/Typeface.h"

#include "base/Settings.h"
#include "model/AddresseeDetails.h"

#include <QDate>
#include <algorithm>

namespace PrintSettings {

namespace {

const QString kApp = QStringLiteral("NURABERP");
const QString kPrint = QStringLiteral("Print");
const QString kSender = QStringLiteral("Sender");
const QString kOffsets = QStringLiteral("Offsets");
const QString kSenderOffsets = QStringLiteral("SenderOffsets");
const QStringList kHonorifics = {QStringLiteral("様"), QStringLiteral("御中"), QStringLiteral("殿"),
                                 QStringLiteral("先生"), QStringLiteral("none")};

QString get(const Settings& s, const QString& section, const QString& key, const QString& def)
{
    QString v;
    return s.get(kApp, section, key, def, &v) ? v : def;
}

// A printer's name as a settings key (INI keys cannot hold every character), with the envelope
// it is for; the postcard's key is the printer's alone, as it always was.
QString offsetKey(const QString& printer, Postcard::Kind kind = Postcard::Card, bool back = false)
{
    // Hex of the UTF-8 name: "Lab" becomes 4c6162, and its Envelope3 back 4c6162-envelope3-back.
    // "PDF" cannot clash with a printer, as P is no hex digit.
    const QString key = printer.isEmpty() ? QStringLiteral("PDF") : QString::fromLatin1(printer.toUtf8().toHex());
    const QString front = kind == Postcard::Envelope3   ? key + QStringLiteral("-envelope3")
                          : kind == Postcard::Envelope4 ? key + QStringLiteral("-envelope4")
                                                        : key;
    // An envelope's back goes through the feed the other way up: an adjustment of its own.
    return back ? front + QStringLiteral("-back") : front;
}

} // namespace

QStringList unreadable(const Settings& s)
{
    QStringList out;
    // The count must match exactly and each part must be a number: "1.5, 2" passes for two, "1.5"
    // and "1.5,," do not.
    const auto numbers = [](const QString& v, int count) {
        const QStringList parts = v.split(QLatin1Char(','));
        if (parts.size() != count)
            return false;
        for (const QString& p : parts) {
            bool ok = false;
            p.trimmed().toDouble(&ok);
            if (!ok)
                return false;
        }
        return true;
    };
    const auto check = [&](const QString& section, const QString& key, int count, const QString& form) {
        QString v;
        // An empty value counts as not set, so it is not reported.
        if (s.get(kApp, section, key, QString(), &v) && !v.isEmpty() && !numbers(v, count))
            out << QStringLiteral("[%1] %2=%3 が読めません（%4 と書きます）。").arg(section, key, v, form);
    };
    // The key is the number of labels on a sheet (12 for 2 by 6); Sheets::labelsOf takes the six
    // numbers in this order.
    for (const QString& key : s.keys(kApp, QStringLiteral("Labels")))
        check(QStringLiteral("Labels"), key, 6, QStringLiteral("上,左,横の間隔,縦の間隔,幅,高さ を mm で"));
    for (const QString& section : {kOffsets, kSenderOffsets})
        for (const QString& key : s.keys(kApp, section))
            check(section, key, 2, QStringLiteral("横,縦 を mm で"));
    return out;
}

Postcard::Options load(const Settings& s, const QString& printer, Postcard::Kind kind, bool back)
{
    Postcard::Options o;
    o.honorific = get(s, kPrint, QStringLiteral("Honorific"), QStringLiteral("様"));
    const QString numbers = get(s, kPrint, QStringLiteral("Numbers"), QStringLiteral("kanji"));
    // Any other word, "kanji" included, leaves both flags off.
    o.style.arabicNumbers = numbers == QLatin1String("arabic");
    o.style.tensNumbers = numbers == QLatin1String("tens");
    const QString latin = get(s, kPrint, QStringLiteral("Latin"), QStringLiteral("sideways"));
    // "across" sets latinSideways as well as latinAcross; only "upright" clears it.
    o.style.latinSideways = latin != QLatin1String("upright");
    o.style.latinAcross = latin == QLatin1String("across");
    o.sender = {get(s, kSender, QStringLiteral("Name"), {}), get(s, kSender, QStringLiteral("Postal"), {}),
                get(s, kSender, QStringLiteral("Address"), {})};
    o.senderBoxes = get(s, kSender, QStringLiteral("Boxes"), QStringLiteral("1")) == QLatin1String("1");
    o.face = Typeface::named(get(s, kPrint, QStringLiteral("Face"), QStringLiteral("mincho"))).key;
    // A missing part reads as 0, so "3" gives (3, 0). Only kOffsets has keys for a back; the
    // sender's offset ignores it.
    const auto point = [&](const QString& section, Postcard::Kind k) {
        const QStringList xy =
            get(s, section, offsetKey(printer, k, section == kOffsets && back), QStringLiteral("0,0")).split(QLatin1Char(','));
        return QPointF(xy.value(0).toDouble(), xy.value(1).toDouble());
    };
    o.offset = point(kOffsets, kind);
    o.senderOffset = point(kSenderOffsets, Postcard::Card); // only cards carry the sender
    o.back = back;
    return o;
}

void save(Settings& s, const Postcard::Options& o, const QString& printer, Postcard::Kind kind)
{
    s.save(kApp, kPrint, QStringLiteral("Honorific"), o.honorific);
    s.save(kApp, kPrint, QStringLiteral("Numbers"),
           o.style.arabicNumbers ? QStringLiteral("arabic")
           : o.style.tensNumbers ? QStringLiteral("tens")
                                 : QStringLiteral("kanji"));
    // latinAcross is tested first: load sets latinSideways along with it, so by that flag alone it
    // would be saved as "sideways".
    s.save(kApp, kPrint, QStringLiteral("Latin"),
           o.style.latinAcross      ? QStringLiteral("across")
           : !o.style.latinSideways ? QStringLiteral("upright")
                                    : QStringLiteral("sideways"));
    s.save(kApp, kPrint, QStringLiteral("Face"), o.face);
    s.save(kApp, kSender, QStringLiteral("Name"), o.sender.name);
    s.save(kApp, kSender, QStringLiteral("Postal"), o.sender.postal);
    s.save(kApp, kSender, QStringLiteral("Address"), o.sender.address);
    s.save(kApp, kSender, QStringLiteral("Boxes"), o.senderBoxes ? QStringLiteral("1") : QStringLiteral("0"));
    // The key follows o.back, which load filled in, so an offset returns to the side it came from.
    // %1 writes a decimal point in every locale, which keeps the comma free to separate: "1.5,-2".
    s.save(kApp, kOffsets, offsetKey(printer, kind, o.back),
           QStringLiteral("%1,%2").arg(o.offset.x()).arg(o.offset.y()));
    s.save(kApp, kSenderOffsets, offsetKey(printer),
           QStringLiteral("%1,%2").arg(o.senderOffset.x()).arg(o.senderOffset.y()));
}

// Parts that are not whole numbers are skipped and repeats merge: "7,x,7,12" gives 7 and 12.
QSet<qint64> excluded(const Settings& settings)
{
    QSet<qint64> out;
    QString v;
    if (settings.get(kApp, kPrint, QStringLiteral("Excluded"), QString(), &v))
        for (const QString& n : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 id = n.toLongLong(&ok);
            if (ok)
                out.insert(id);
        }
    return out;
}

bool saveExcluded(Settings& settings, const QSet<qint64>& excluded)
{
    QList<qint64> ids(excluded.begin(), excluded.end());
    // A QSet has no fixed order; sorting makes the same set always give the same text.
    std::sort(ids.begin(), ids.end());
    QStringList v;
    for (qint64 id : ids)
        v << QString::number(id);
    return settings.save(kApp, kPrint, QStringLiteral("Excluded"), v.join(QLatin1Char(',')));
}

int season()
{
    return PrintMarks::season(QDate::currentDate());
}

// The list is built at program start, so another file's static initialiser must not rely on it.
const QStringList& honorifics()
{
    return kHonorifics;
}

} // namespace PrintSettings
