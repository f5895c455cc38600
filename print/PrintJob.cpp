#include "print/PrintJob.h"

#include "print/Typeface.h"

#include "base/Settings.h"
#include "print/AddressList.h"
#include "print/Sheets.h"

namespace PrintJob {

namespace {

const std::pair<const char*, Kind> kNames[] = {
    {"postcard", Card},     {"envelope3", Envelope3}, {"envelope4", Envelope4},
    {"kaku2", Kaku2},       {"labels12", Labels12},   {"labels18", Labels18},
    {"labels21", Labels21}, {"labels24", Labels24},   {"list", List},
};

bool vertical(Kind k)
{
    return k == Card || k == Envelope3 || k == Envelope4;
}

Sheets::Kind sheetOf(Kind k)
{
    switch (k) {
    case Labels12:
        return Sheets::Labels12;
    case Labels18:
        return Sheets::Labels18;
    case Labels21:
        return Sheets::Labels21;
    case Labels24:
        return Sheets::Labels24;
    default:
        return Sheets::Kaku2;
    }
}

// Each record with what its 宛名の詳細 say, which the list shows in columns of its own.
QList<Record> withDetails(QList<Record> records, const Postcard::Options& options)
{
    for (Record& r : records)
        r.contact.details = options.details.value(r.id);
    return records;
}

} // namespace

bool kindNamed(const QString& name, Kind* kind)
{
    for (const auto& [n, k] : kNames)
        if (name == QLatin1String(n)) {
            *kind = k;
            return true;
        }
    return false;
}

bool printable(const Record& record)
{
    // Fields as the table orders them: identifier, ｼﾒｲ, 氏名, 郵便番号, 住所, …
    return !record[Contact::Name].trimmed().isEmpty() || !record[Contact::Address].trimmed().isEmpty();
}

Postcard::Kind cardOf(Kind k)
{
    return k == Envelope3 ? Postcard::Envelope3 : k == Envelope4 ? Postcard::Envelope4 : Postcard::Card;
}

int labelsPerSheet(Kind kind)
{
    return kind >= Labels12 && kind <= Labels24 ? Sheets::perPage(sheetOf(kind)) : 1;
}

QStringList kindNames()
{
    QStringList names;
    for (const auto& named : kNames)
        names << QLatin1String(named.first);
    return names;
}

QString titleOf(Kind kind)
{
    switch (kind) {
    case Card:
        return QStringLiteral("はがき宛名");
    case Envelope3:
        return QStringLiteral("長形3号封筒");
    case Envelope4:
        return QStringLiteral("長形4号封筒");
    case Kaku2:
        return QStringLiteral("角形2号封筒");
    case Labels12:
    case Labels18:
    case Labels21:
    case Labels24:
        return QStringLiteral("宛名ラベル");
    case List:
        break;
    }
    return QStringLiteral("住所一覧");
}

void setUpPage(QPagedPaintDevice* device, Kind kind)
{
    if (vertical(kind))
        Postcard::setUpPage(device, cardOf(kind));
    else if (kind == List)
        AddressList::setUpPage(device);
    else
        Sheets::setUpPage(device, sheetOf(kind));
}

bool render(QPagedPaintDevice* device, Kind kind, const QList<Record>& records, Postcard::Options options,
            const Settings* settings)
{
    if (kind == List)
        return AddressList::render(device, withDetails(records, options), QStringLiteral("住所一覧"),
                                   listFields(settings));
    if (vertical(kind)) {
        options.kind = cardOf(kind);
        return Postcard::render(device, records, options);
    }
    return Sheets::render(device, sheetOf(kind), records, options, settings);
}

QList<int> listFields(const Settings* settings)
{
    QString v;
    QList<int> fields;
    if (!settings ||
        !settings->get(QStringLiteral("NURABERP"), QStringLiteral("List"), QStringLiteral("Columns"), QString(), &v))
        return fields;
    for (const QString& n : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int f = n.toInt(&ok);
        if (ok && std::any_of(AddressList::available().begin(), AddressList::available().end(),
                              [f](const AddressList::Column& c) { return c.field == f; }))
            fields << f;
    }
    return fields;
}

bool saveListFields(Settings* settings, const QList<int>& fields)
{
    QStringList v;
    for (int f : fields)
        v << QString::number(f);
    return settings->save(QStringLiteral("NURABERP"), QStringLiteral("List"), QStringLiteral("Columns"),
                          v.join(QLatin1Char(',')));
}

QStringList misfits(Kind kind, const QList<Record>& records, Postcard::Options options, const Settings* settings)
{
    const Typeface::Scope face(options.face);
    QStringList out;
    if (kind == List)
        return out;
    // The back is the sender's, the same on every envelope: told once.
    if (options.back) {
        QString why;
        if (vertical(kind))
            options.kind = cardOf(kind);
        if (vertical(kind) ? !Postcard::backFits(options, &why)
                           : !Sheets::fits(sheetOf(kind), records.value(0), options, settings))
            out << QStringLiteral("裏面の差出人：%1").arg(why.isEmpty() ? QStringLiteral("住所か氏名が長すぎます") : why);
        return out;
    }
    if (vertical(kind))
        options.kind = cardOf(kind);
    for (qsizetype i = 0; i < records.size(); ++i) {
        QString why;
        if (!vertical(kind)) {
            QStringList problems;
            if (!Sheets::fits(sheetOf(kind), records[i], options, settings))
                problems << QStringLiteral("住所か氏名が長すぎます");
            problems << Postcard::losses(records[i][Contact::Name], records[i][Contact::Address]);
            why = problems.join(QStringLiteral("、"));
        } else if (Postcard::fits(records[i], options, &why)) {
            continue;
        }
        if (!why.isEmpty())
            // By the record's ID, as the postal codes to check are named: 「28 件目」 was its
            // place in the print, which the user has no way to find.
            out << QStringLiteral("ID %1  %2：%3").arg(QString::number(records[i].id), records[i][Contact::Name], why);
    }
    return out;
}

bool readable(Kind kind, const Record& record, Postcard::Options options, const Settings* settings)
{
    if (kind == List)
        return true;
    if (options.back && vertical(kind)) {
        options.kind = cardOf(kind);
        return Postcard::backFits(options);
    }
    if (!vertical(kind))
        return Sheets::fits(sheetOf(kind), record, options, settings);
    options.kind = cardOf(kind);
    return Postcard::readable(record, options);
}

} // namespace PrintJob
