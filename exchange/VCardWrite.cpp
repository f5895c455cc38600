#include "exchange/VCard.h"

#include "exchange/PersonName.h"
#include "exchange/VCardSyntax.h"

namespace VCard {

using namespace detail;

namespace {

// ASCII and half-width katakana only, which reading leaves as they are: most readings, checked
// without making text of them.
bool halfWidthOnly(QByteArrayView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const uchar b = uchar(s[i]);
        if (b < 0x80)
            continue;
        if (b != 0xEF || i + 2 >= s.size())
            return false;
        const uchar b1 = uchar(s[i + 1]), b2 = uchar(s[i + 2]);
        if (!((b1 == 0xBD && b2 >= 0xA1) || (b1 == 0xBE && b2 <= 0x9F)))
            return false;
        i += 2;
    }
    return true;
}

// The company, its departments and reading, the title, and the household: the standard
// properties for other programs, ours for the members' honorifics, which no standard one has.
void appendDetails(QByteArray& out, const Addressee::Details& d, const QString& name, const QString& family, bool v4,
                   quint32 parts)
{
    if ((parts & kOrgBit) && (!d.company.isEmpty() || !d.departments.isEmpty())) {
        Line org(out, "ORG");
        org << Text{d.company.toUtf8()};
        for (const QString& department : d.departments)
            org << ";" << Text{department.toUtf8()};
    }
    if ((parts & kOrgReadingBit) && !d.companyReading.isEmpty())
        Line(out, "X-PHONETIC-ORG") << Text{d.companyReading.toUtf8()};
    if ((parts & kTitleBit) && !d.title.isEmpty())
        Line(out, "TITLE") << Text{d.title.toUtf8()};
    if ((parts & kOrgCardBit) && d.companyAlone(name))
        out += v4 ? "KIND:org\r\n" : "X-ABShowAs:COMPANY\r\n";
    if (!(parts & kHouseholdBit))
        return;
    // Ours gives the household exactly; beside it, each member in the form the other side reads:
    // 4.0's RELATED with its type, and in 3.0 Apple's related names with their labels (in groups
    // numbered past any a phone gives its own lines).
    int group = 1000;
    for (const Addressee::Member& m : d.household) {
        Line(out, "X-NURABE-HOUSEHOLD") << Text{m.given.toUtf8()} << ";" << Text{m.family.toUtf8()} << ";"
                                        << Text{m.honorific.toUtf8()} << ";" << Text{m.relation.toUtf8()};
        const QByteArray whole = PersonName::join(m.family.isEmpty() ? family : m.family, m.given).toUtf8();
        // Only the relations we know go into a parameter: anything else a file said is kin.
        const QByteArray relation = QStringList{QStringLiteral("spouse"), QStringLiteral("child"),
                                                QStringLiteral("parent")}
                                            .contains(m.relation)
                                        ? m.relation.toLatin1()
                                        : QByteArray("kin");
        if (v4) {
            const QByteArray header = "RELATED;VALUE=text;TYPE=" + relation;
            Line(out, header.constData()) << Text{whole};
            continue;
        }
        const QByteArray item = "item" + QByteArray::number(++group);
        const QByteArray names = item + ".X-ABRELATEDNAMES", labelled = item + ".X-ABLabel";
        Line(out, names.constData()) << Text{whole};
        const QByteArray label = relation == "spouse"   ? QByteArray("_$!<Spouse>!$_")
                                 : relation == "child"  ? QByteArray("_$!<Child>!$_")
                                 : relation == "parent" ? QByteArray("_$!<Parent>!$_")
                                                        : QByteArray("家族");
        Line(out, labelled.constData()) << Text{label};
    }
}

// The card, from fields known to be valid UTF-8, with the reading as it is to be written.
void appendCard(QByteArray& out, const ContactBytes& c, QByteArrayView reading, const WriteOptions& o)
{
    const bool v4 = o.version == 4;
    // A field whose standard property would not give it back exactly goes in our own as well.
    auto own = [&](Contact::Field f) {
        const QByteArrayView v = c[f];
        if (v.isEmpty())
            return;
        if (v.contains('\r')) {
            // 4.0 has no ENCODING parameter: the value goes as a data URI there.
            const QByteArray line = v4 ? QByteArray(kOwn[f]) + ";VALUE=uri:data:text/plain;charset=utf-8;base64," +
                                             v.toByteArray().toBase64()
                                       : QByteArray(kOwn[f]) + ";ENCODING=b:" + v.toByteArray().toBase64();
            appendFolded(out, line);
        } else {
            Line(out, kOwn[f]) << Text{v};
        }
    };
    out += "BEGIN:VCARD\r\n";
    out += v4 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n";
    const QByteArrayView name = c[Contact::Name];
    auto [family, given] = nameParts(name);
    if ((!c.family.isEmpty() || !c.given.isEmpty()) &&
        PersonName::fits(QString::fromUtf8(name), QString::fromUtf8(c.family), QString::fromUtf8(c.given))) {
        family = c.family;
        given = c.given;
    }
    const auto [readFamily, readGiven] = splitName(reading);
    const auto has = [&o](Contact::Field f) { return (o.fields & (1u << f)) != 0; };
    if (has(Contact::Name))
        Line(out, "FN") << Text{name};
    if (!has(Contact::Name)) {
        // Left as the card has it.
    } else if (v4 && !reading.isEmpty()) {
        // The header holds text of its own (the readings), so the line is folded as a whole.
        const qsizetype start = out.size();
        out += "N;SORT-AS=\"";
        appendEscaped(out, readFamily);
        if (!readGiven.isEmpty()) {
            out += ',';
            appendEscaped(out, readGiven);
        }
        out += "\":";
        appendEscaped(out, family);
        out += ';';
        appendEscaped(out, given);
        out += ";;;";
        const QByteArray line = out.sliced(start);
        out.truncate(start);
        appendFolded(out, line);
    } else {
        Line(out, "N") << Text{family} << ";" << Text{given} << ";;;";
    }
    if (has(Contact::Reading) && !reading.isEmpty()) {
        Line(out, "X-PHONETIC-LAST-NAME") << Text{readFamily};
        if (!readGiven.isEmpty())
            Line(out, "X-PHONETIC-FIRST-NAME") << Text{readGiven};
    }
    const bool atWork = c.details && c.details->companyAddress;
    if ((has(Contact::Postal) || has(Contact::Address)) &&
        (!c[Contact::Postal].isEmpty() || !c[Contact::Address].isEmpty()))
        Line(out, atWork ? (v4 ? "ADR;TYPE=work" : "ADR;TYPE=WORK")
                  : v4   ? "ADR;TYPE=home"
                         : "ADR;TYPE=HOME")
            << ";;" << Text{c[Contact::Address]} << ";;;" << Text{c[Contact::Postal]} << ";";
    if (has(Contact::Email) && !c[Contact::Email].isEmpty())
        Line(out, v4 ? "EMAIL" : "EMAIL;TYPE=INTERNET") << Text{c[Contact::Email]};
    const std::tuple<Contact::Field, const char*, const char*> tels[] = {
        {Contact::HomeTel, "TEL;TYPE=HOME,VOICE", "TEL;TYPE=home,voice"},
        {Contact::Mobile, "TEL;TYPE=CELL", "TEL;TYPE=cell"},
        {Contact::HomeFax, "TEL;TYPE=HOME,FAX", "TEL;TYPE=home,fax"},
        {Contact::WorkTel, "TEL;TYPE=WORK,VOICE", "TEL;TYPE=work,voice"}};
    for (const auto& [f, v3header, v4header] : tels)
        if (has(f) && !c[f].isEmpty())
            Line(out, v4 ? v4header : v3header) << Text{c[f]};
    if ((has(Contact::Key1) || has(Contact::Key2)) && (!c[Contact::Key1].isEmpty() || !c[Contact::Key2].isEmpty())) {
        Line keys(out, "CATEGORIES");
        bool first = true;
        for (Contact::Field k : {Contact::Key1, Contact::Key2})
            if (!c[k].isEmpty()) {
                keys << (first ? "" : ",") << Text{c[k]};
                first = false;
            }
    }
    if ((o.fields & kDetailsBits) && c.details)
        appendDetails(out, *c.details, QString::fromUtf8(name), QString::fromUtf8(family), v4, o.fields);
    // What the standard properties above give back on reading; anything else is kept exactly.
    // Readings are read back half-width: one typed in full-width or written in another form
    // comes back exactly only through our own property.
    const QByteArrayView stored = c[Contact::Reading];
    const bool readingExact =
        o.readings == Kana::AsStored && halfWidthOnly(stored)
            ? (readFamily.isEmpty() || readGiven.isEmpty()
                   ? stored.size() == readFamily.size() + readGiven.size() && stored.startsWith(readFamily) &&
                         stored.endsWith(readGiven)
                   : stored.size() == readFamily.size() + 1 + readGiven.size() && stored.startsWith(readFamily) &&
                         stored[readFamily.size()] == ' ' && stored.endsWith(readGiven))
            : Kana::toHalfWidth(joinReading(QString::fromUtf8(readFamily), QString::fromUtf8(readGiven))) ==
                  QString::fromUtf8(stored);
    for (int f = 0; f < Contact::FieldCount; ++f) {
        const auto field = Contact::Field(f);
        const bool ours = field == Contact::Extension || field == Contact::Spare1 || field == Contact::Spare2 ||
                          field == Contact::Spare3 || field == Contact::Key1 || field == Contact::Key2;
        const bool lossy = c[field].contains('\r') || (field == Contact::Reading && !readingExact);
        if ((ours || lossy) && has(field))
            own(field);
    }
    if (!o.uid.isEmpty())
        out += "UID:" + o.uid + "\r\n";
    out += "END:VCARD\r\n";
}

} // namespace

void append(QByteArray& out, const ContactBytes& c, const WriteOptions& o)
{
    // Bytes that are not UTF-8 go the way of text, which reads them as replacement characters.
    for (QByteArrayView v : c.fields)
        if (!v.isValidUtf8()) {
            append(out, c.toContact(), o);
            return;
        }
    if (o.readings == Kana::AsStored) {
        appendCard(out, c, c[Contact::Reading], o);
        return;
    }
    const QByteArray reading = Kana::convert(QString::fromUtf8(c[Contact::Reading]), o.readings).toUtf8();
    appendCard(out, c, reading, o);
}

void append(QByteArray& out, const Contact& c, const WriteOptions& o)
{
    QByteArray utf8[Contact::FieldCount];
    ContactBytes bytes;
    for (int f = 0; f < Contact::FieldCount; ++f) {
        utf8[f] = c.fields[f].toUtf8();
        bytes.fields[f] = utf8[f];
    }
    const QByteArray family = c.family.toUtf8(), given = c.given.toUtf8();
    bytes.family = family;
    bytes.given = given;
    bytes.details = c.details.isEmpty() ? nullptr : &c.details;
    bytes.marks = c.marks.isEmpty() ? nullptr : &c.marks;
    append(out, bytes, o);
}

QByteArray write(const Contact& c, const WriteOptions& o)
{
    QByteArray out;
    out.reserve(512);
    append(out, c, o);
    return out;
}

QByteArray fold(const QByteArray& line)
{
    QByteArray out;
    appendFolded(out, line);
    return out;
}

} // namespace VCard
