#include "exchange/VCard.h"

#include <QSet>

#include "exchange/Address.h"
#include "exchange/VCardLines.h"
#include "exchange/VCardSyntax.h"

#include <QBuffer>
#include <QRegularExpression>

namespace VCard {

using namespace detail;

namespace {

struct Card {
    int version = 3;
    QList<QByteArray> lines;  // as the card has them, unfolded
    QList<QByteArray> parsed; // the same, upper-cased where the properties' names are
    std::vector<Property> props;
};

Card cardOf(const QByteArray& text)
{
    Card card;
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    LineReader lines(buffer);
    QByteArray line;
    int lineNo = 0;
    bool tooLong = false;
    while (lines.next(&line, &lineNo, &tooLong) && !tooLong) {
        const QByteArrayView trimmed = QByteArrayView(line).trimmed();
        if (trimmed.isEmpty() || (trimmed.size() == 11 && qstrnicmp(trimmed.data(), "BEGIN:VCARD", 11) == 0))
            continue;
        if (trimmed.size() == 9 && qstrnicmp(trimmed.data(), "END:VCARD", 9) == 0)
            break;
        card.parsed << line;
        Property p;
        if (parseLine(card.parsed.last(), lineNo, &p) && p.kind == Kind::Version) {
            card.version = p.raw.trimmed().startsWith('4') ? 4 : 3;
            card.parsed.removeLast();
            continue;
        }
        card.lines << line;
        card.props.push_back(std::move(p)); // a line that does not parse is kept as it stands
    }
    return card;
}

// A line's group, name and parameters as the card wrote them, less what said how the old value
// was encoded: the new one is written as plain UTF-8. `replace` gives a parameter a new value.
QByteArray headOf(const QByteArray& line, QByteArrayView replace = {}, const QByteArray& value = {})
{
    QList<QByteArray> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : ':';
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ';' || c == ':')) {
            parts << line.sliced(start, i - start);
            start = i + 1;
            if (c == ':')
                break;
        }
    }
    QByteArray head = parts.value(0);
    bool replaced = replace.isEmpty();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray name = parts[i].left(parts[i].indexOf('=')).trimmed().toUpper();
        if (name == "ENCODING" || name == "CHARSET" || name == "QUOTED-PRINTABLE" || name == "BASE64" ||
            name == "8BIT" || name == "7BIT")
            continue;
        if (!replace.isEmpty() && name == replace) {
            replaced = true;
            if (!value.isEmpty())
                head += ';' + name + '=' + value;
            continue;
        }
        head += ';' + parts[i];
    }
    if (!replaced && !value.isEmpty())
        head += ';' + replace.toByteArray() + '=' + value;
    return head;
}

// "item1." of "item1.TEL;TYPE=CELL:...", or nothing.
QByteArray groupOf(const QByteArray& line)
{
    qsizetype end = 0;
    while (end < line.size() && line[end] != ';' && line[end] != ':')
        ++end;
    return line.left(line.lastIndexOf('.', end) + 1);
}

QByteArray escaped(const QString& s)
{
    QByteArray out;
    appendEscaped(out, s.toUtf8());
    return out;
}

// A structured value's parts as they are written (escapes and all), so that the parts we do not
// change go back byte for byte: "Richter,James" stays a list of two names.
QStringList rawParts(const QString& value)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\'))
            ++i;
        else if (value[i] == QLatin1Char(';')) {
            parts << value.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << value.sliced(std::min(start, value.size()));
    return parts;
}

// How the card's other program writes readings, so that a changed reading goes back in its form.
Kana::Form formOf(const QString& reading)
{
    Kana::Form form = Kana::AsStored;
    for (const QChar ch : reading) {
        if (ch.unicode() >= 0x3041 && ch.unicode() <= 0x309F)
            return Kana::Hiragana;
        if (ch.unicode() >= 0x30A1 && ch.unicode() <= 0x30FA)
            form = Kana::Katakana;
    }
    return form;
}

QStringList words(const QString& s)
{
    return s.split(QRegularExpression(QStringLiteral("[ \\x{3000},]+")), Qt::SkipEmptyParts);
}

// The family and given parts of N for a changed name: the title, further names and suffix the
// card had are recognised and left where they are; what remains is split as the old N was.
std::pair<QString, QString> renamed(const QString& name, const QStringList& old, const QString& oldName)
{
    const QString family = unescape(old.value(0)), given = unescape(old.value(1));
    if (family.isEmpty() && given.isEmpty())
        return {};
    QStringList rest = words(name);
    for (const QString& w : words(unescape(old.value(3))))
        if (!rest.isEmpty() && rest.first() == w)
            rest.removeFirst();
    const QStringList suffixes = words(unescape(old.value(4)));
    for (auto w = suffixes.rbegin(); w != suffixes.rend(); ++w)
        if (!rest.isEmpty() && rest.last() == *w)
            rest.removeLast();
    for (const QString& w : words(unescape(old.value(2))))
        rest.removeOne(w);
    if (rest.size() == 2) {
        const qsizetype f = oldName.indexOf(family), g = oldName.indexOf(given);
        const bool latin = std::all_of(name.begin(), name.end(), [](QChar ch) { return ch.unicode() < 0x80; });
        const bool givenFirst = f >= 0 && g >= 0 ? g < f : latin;
        return givenFirst ? std::pair{rest[1], rest[0]} : std::pair{rest[0], rest[1]};
    }
    return {rest.join(QLatin1Char(' ')), {}};
}

// The address put back into the parts of the card's ADR: the prefecture, city and building kept
// where the new address still begins and ends with them, the rest in the street; whatever is
// chosen must read back as the address.
void readdress(QStringList& parts, const QString& address)
{
    const QString region = unescape(parts.value(4)), locality = unescape(parts.value(3)),
                  extended = unescape(parts.value(1));
    const QString head = Address::join({region, locality, {}, {}});
    QList<Address::Parts> tries;
    if (!head.isEmpty() && address.startsWith(head)) {
        QString street = address.mid(head.size());
        while (street.startsWith(QLatin1Char(',')) || street.startsWith(QLatin1Char(' ')))
            street.remove(0, 1);
        if (!extended.isEmpty() && street.endsWith(extended)) {
            QString s = street.chopped(extended.size());
            while (s.endsWith(QLatin1Char(',')) || s.endsWith(QLatin1Char(' ')) || s.endsWith(QChar(0x3000)))
                s.chop(1);
            tries.append({region, locality, s, extended});
        }
        tries.append({region, locality, street, {}});
    }
    // Latin parts are written street first: the city and region, if still there, end the address.
    tries.append({{}, {}, address, {}});
    for (const Address::Parts& t : tries) {
        if (Address::join(t) != address)
            continue;
        while (parts.size() < 7)
            parts << QString();
        const auto same = [](const QString& old, const QString& now) { return unescape(old) == now; };
        if (!same(parts[1], t.extended))
            parts[1] = QString::fromUtf8(escaped(t.extended));
        if (!same(parts[2], t.street))
            parts[2] = QString::fromUtf8(escaped(t.street));
        if (!same(parts[3], t.locality))
            parts[3] = QString::fromUtf8(escaped(t.locality));
        if (!same(parts[4], t.region))
            parts[4] = QString::fromUtf8(escaped(t.region));
        return;
    }
}

// The card with the values of the fields in `write` put in place: each property keeps its group,
// its parameters and the parts we do not map; a field no property gave is added at the end.
class InPlace {
public:
    InPlace(const Card& card, const Contact& c, const Contact& base, const QList<quint32>& feeds, quint32 write)
        : m_card(card), m_c(c), m_base(base), m_feeds(feeds), m_write(write)
    {
        QString oldReading;
        for (const Property& p : card.props)
            if (p.kind == Kind::PhoneticLast || p.kind == Kind::PhoneticFirst || p.kind == Kind::SortString)
                oldReading += text(p);
            else if (p.kind == Kind::N)
                oldReading += QString::fromUtf8(p.param("SORT-AS"));
        m_form = formOf(oldReading);
        m_reading = Kana::convert(c[Contact::Reading], m_form);
        const QByteArray r = m_reading.toUtf8();
        const auto [family, given] = splitName(r);
        m_readFamily = QString::fromUtf8(family);
        m_readGiven = QString::fromUtf8(given);
    }

    Kana::Form form() const { return m_form; }

    // The card's lines with the changed values in place; our own properties left out (the caller
    // puts them back as the new values need them).
    QList<QByteArray> lines()
    {
        // A changed part of the company, title or household goes back whole, written anew
        // below; a phone's label of a line so dropped (item1.X-ABLabel) goes with it.
        QSet<QByteArray> droppedGroups;
        for (qsizetype i = 0; i < m_card.lines.size(); ++i) {
            const Property& p = m_card.props[size_t(i)];
            if ((m_feeds.value(i) & m_write & kDetailsBits) && !p.group.isEmpty())
                droppedGroups.insert(p.group.toByteArray());
        }
        QList<QByteArray> out;
        for (qsizetype i = 0; i < m_card.lines.size(); ++i) {
            const quint32 fed = m_feeds.value(i) & m_write;
            const Property& p = m_card.props[size_t(i)];
            if (!fed) {
                if (!(p.kind == Kind::Label && droppedGroups.contains(p.group.toByteArray())))
                    out << m_card.lines[i];
                continue;
            }
            if (p.kind == Kind::Own || (fed & kDetailsBits))
                continue;
            put(out, m_card.lines[i], p, fed);
        }
        return out;
    }

private:
    QString text(const Property& p) const
    {
        TextCodec::FileEncoding encoding;
        QString v;
        Decoder{&encoding}.text(p, &v);
        return v;
    }

    void put(QList<QByteArray>& out, const QByteArray& line, const Property& p, quint32 fed)
    {
        const auto value = [&](const QString& v) { return headOf(line) + ':' + escaped(v); };
        switch (p.kind) {
        case Kind::Fn:
            out << value(m_c[Contact::Name]);
            return;
        case Kind::N: {
            QStringList parts = rawParts(text(p));
            while (parts.size() < 5)
                parts << QString();
            if (p.hasParam("PHONETIC")) {
                parts[0] = QString::fromUtf8(escaped(m_readFamily));
                parts[1] = QString::fromUtf8(escaped(m_readGiven));
                out << headOf(line) + ':' + parts.join(QLatin1Char(';')).toUtf8();
                return;
            }
            if (fed & (1u << Contact::Name)) {
                const auto [family, given] = renamed(m_c[Contact::Name], parts, m_base[Contact::Name]);
                if (!family.isEmpty() || !given.isEmpty()) {
                    parts[0] = QString::fromUtf8(escaped(family));
                    parts[1] = QString::fromUtf8(escaped(given));
                }
            }
            QByteArray sortAs;
            if (p.hasParam("SORT-AS") && !m_reading.isEmpty()) {
                sortAs = '"' + escaped(m_readFamily);
                if (!m_readGiven.isEmpty())
                    sortAs += ',' + escaped(m_readGiven);
                sortAs += '"';
            }
            // A reading that did not change keeps the form the card gave it.
            const bool newReading = (fed & (1u << Contact::Reading)) != 0;
            const QByteArray head = newReading && p.hasParam("SORT-AS") ? headOf(line, "SORT-AS", sortAs) : headOf(line);
            out << head + ':' + parts.join(QLatin1Char(';')).toUtf8();
            return;
        }
        case Kind::PhoneticLast:
        case Kind::PhoneticFirst: {
            // Both at the place of the first: a reading may gain or lose its given part.
            if (m_phoneticDone)
                return;
            m_phoneticDone = true;
            const QByteArray group = groupOf(line);
            if (!m_readFamily.isEmpty())
                out << group + "X-PHONETIC-LAST-NAME:" + escaped(m_readFamily);
            if (!m_readGiven.isEmpty())
                out << group + "X-PHONETIC-FIRST-NAME:" + escaped(m_readGiven);
            return;
        }
        case Kind::SortString:
            if (!m_reading.isEmpty())
                out << value(m_reading);
            return;
        case Kind::Sound: {
            QStringList parts = rawParts(text(p));
            while (parts.size() < 2)
                parts << QString();
            parts[0] = QString::fromUtf8(escaped(m_readFamily));
            parts[1] = QString::fromUtf8(escaped(m_readGiven));
            out << headOf(line) + ':' + parts.join(QLatin1Char(';')).toUtf8();
            return;
        }
        case Kind::Adr: {
            if (m_c[Contact::Postal].isEmpty() && m_c[Contact::Address].isEmpty())
                return;
            QStringList parts = rawParts(text(p));
            while (parts.size() < 7)
                parts << QString();
            if (fed & (1u << Contact::Postal))
                parts[5] = QString::fromUtf8(escaped(m_c[Contact::Postal]));
            if (fed & (1u << Contact::Address))
                readdress(parts, m_c[Contact::Address]);
            out << headOf(line) + ':' + parts.join(QLatin1Char(';')).toUtf8();
            return;
        }
        case Kind::Email:
            if (!m_c[Contact::Email].isEmpty())
                out << value(m_c[Contact::Email]);
            return;
        case Kind::Tel:
            for (int f = 0; f < Contact::FieldCount; ++f)
                if (fed & (1u << f)) {
                    if (m_c.fields[f].isEmpty())
                        return;
                    const bool uri = p.raw.startsWith("tel:");
                    out << headOf(line) + ':' + (uri ? "tel:" : "") + escaped(m_c.fields[f]);
                    return;
                }
            return;
        case Kind::Categories: {
            // The first holds the two keys and whatever categories followed them; any further one
            // gave only what the first now holds.
            if (m_categoriesDone)
                return;
            m_categoriesDone = true;
            QStringList all;
            for (const Property& q : m_card.props)
                if (q.kind == Kind::Categories)
                    all << components(text(q), QLatin1Char(','));
            QStringList keys;
            for (Contact::Field k : {Contact::Key1, Contact::Key2})
                if (!m_c[k].isEmpty())
                    keys << m_c[k];
            keys << all.mid(2);
            if (keys.isEmpty())
                return;
            QByteArray v = headOf(line) + ':';
            for (qsizetype k = 0; k < keys.size(); ++k)
                v += (k ? "," : "") + escaped(keys[k]);
            out << v;
            return;
        }
        default:
            out << line;
        }
    }

    const Card& m_card;
    const Contact& m_c;
    const Contact& m_base;
    const QList<quint32>& m_feeds;
    quint32 m_write;
    Kana::Form m_form = Kana::AsStored;
    QString m_reading, m_readFamily, m_readGiven;
    bool m_phoneticDone = false;
    bool m_categoriesDone = false;
};

QByteArray assembled(int version, const QList<QByteArray>& lines)
{
    QByteArray out = version == 4 ? "BEGIN:VCARD\r\nVERSION:4.0\r\n" : "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    for (const QByteArray& l : lines)
        appendFolded(out, l);
    out += "END:VCARD\r\n";
    return out;
}

// A field emptied here may be filled again by another property of the card (a second e-mail):
// that one is the card's to keep.
bool readsAs(const QByteArray& card, const Contact& c)
{
    const Contact back = read(card).contacts.value(0);
    for (int f = 0; f < Contact::FieldCount; ++f)
        if (back.fields[f] != c.fields[f] && !c.fields[f].isEmpty())
            return false;
    return true;
}

} // namespace

QByteArray merged(const QByteArray& server, const Contact& c, const WriteOptions& o)
{
    const Card card = cardOf(server);
    QList<quint32> feeds;
    TextCodec::FileEncoding encoding;
    Contact base;
    if (!toContact(card.props, Decoder{&encoding}, &base, &feeds))
        feeds.fill(0, qsizetype(card.props.size()));
    quint32 write = 0, fed = 0;
    for (int f = 0; f < Contact::FieldCount; ++f)
        if (c.fields[f] != base.fields[f])
            write |= 1u << f;
    // Each part of the details that changed, alone: the phone's spouse line and its hiragana
    // reading of the company stay while only the title changes.
    const Addressee::Details& now = c.details;
    const Addressee::Details& was = base.details;
    if (now.company != was.company || now.departments != was.departments)
        write |= kOrgBit;
    if (now.companyReading != was.companyReading)
        write |= kOrgReadingBit;
    if (now.title != was.title)
        write |= kTitleBit;
    if (now.companyAlone(c[Contact::Name]) != was.companyAlone(base[Contact::Name]))
        write |= kOrgCardBit;
    if (now.household != was.household)
        write |= kHouseholdBit;
    for (quint32 f : feeds)
        fed |= f;
    // A changed part leaves none of its old lines: its own are added whole, as if none were fed.
    fed &= ~(write & kDetailsBits);

    InPlace inPlace(card, c, base, feeds, write);
    QList<QByteArray> lines = inPlace.lines();
    // What a card of ours would say for the changed fields: the properties of the fields no
    // property of the card gave, and our own properties for the values the standard ones cannot
    // carry exactly.
    WriteOptions w = o;
    w.uid.clear();
    w.fields = write;
    w.readings = inPlace.form();
    const auto added = [&](int version, quint32 wanted) {
        w.version = version;
        const Card fresh = cardOf(VCard::write(c, w));
        QList<quint32> freshFeeds;
        Contact ignored;
        TextCodec::FileEncoding e;
        toContact(fresh.props, Decoder{&e}, &ignored, &freshFeeds);
        quint32 got = 0;
        for (qsizetype i = 0; i < fresh.lines.size(); ++i) {
            const quint32 f = freshFeeds.value(i);
            const bool own = fresh.props[size_t(i)].kind == Kind::Own;
            if (own ? (f & write) != 0 : (f & wanted) && !(f & fed)) {
                lines << fresh.lines[i];
                got |= own ? 0 : f;
            }
        }
        return got;
    };
    const quint32 unfed = write & ~fed;
    const quint32 got = added(card.version, unfed);
    // A 4.0 card of ours gives the reading in N, which the card has already: Apple's properties
    // carry it there too.
    if (const quint32 left = unfed & ~got & (1u << Contact::Reading); left && card.version == 4) {
        w.fields = left;
        w.version = 3;
        const Card fresh = cardOf(VCard::write(c, w));
        for (qsizetype i = 0; i < fresh.lines.size(); ++i)
            if (const Kind k = fresh.props[size_t(i)].kind; k == Kind::PhoneticLast || k == Kind::PhoneticFirst)
                lines << fresh.lines[i];
    }
    QByteArray out = assembled(card.version, lines);
    if (readsAs(out, c))
        return out;

    // Whatever the card held that the parts above cannot put right: the properties of the changed
    // fields written anew, as a card of ours has them, and everything else kept.
    for (quint32 before = ~write; before != write;) {
        before = write;
        for (quint32 f : feeds)
            if (f & write)
                write |= f;
    }
    w.fields = write;
    w.version = card.version;
    w.readings = o.readings;
    const Card ours = cardOf(VCard::write(c, w));
    lines = ours.lines;
    for (qsizetype i = 0; i < card.lines.size(); ++i)
        if (!(feeds.value(i) & write))
            lines << card.lines[i];
    return assembled(card.version, lines);
}

} // namespace VCard
