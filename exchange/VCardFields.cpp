#include "exchange/Address.h"
#include "exchange/Kana.h"
#include "exchange/VCardSyntax.h"

namespace VCard::detail {

bool toContact(const std::vector<Property>& props, const Decoder& d, Contact* c, QList<quint32>* feeds)
{
    if (feeds)
        feeds->fill(0, props.size());
    auto use = [feeds](qsizetype i, std::initializer_list<Contact::Field> fields) {
        if (feeds)
            for (Contact::Field f : fields)
                (*feeds)[i] |= 1u << f;
    };
    qsizetype adrAt = -1, homeAt[2] = {-1, -1}; // the home telephone's and fax's property
    bool homeTyped[2] = {};
    QString fn, nFamily, nGiven, phoneticLast, phoneticFirst, phoneticN, sortAs, irmc, sortString;
    bool haveOwn[Contact::FieldCount] = {};
    QString own[Contact::FieldCount];
    bool haveAdr = false, adrIsHome = false;
    QStringList categories;
    QString v;
    const bool v21 = std::any_of(props.begin(), props.end(), [](const Property& p) {
        return p.kind == Kind::Version && p.raw.trimmed() == "2.1";
    });
    for (qsizetype i = 0; i < qsizetype(props.size()); ++i) {
        const Property& p = props[i];
        // A photo or a sound of several megabytes is never decoded only to be passed over.
        if (p.kind == Kind::Other || p.kind == Kind::Version)
            continue;
        if (!d.text(p, &v))
            return false;
        const Kind n = p.kind;
        if (const int f = p.own; n == Kind::Own) {
            haveOwn[f] = true;
            // A value sent as base64 (or as a data URI) is the value itself, with nothing escaped.
            const bool whole = p.transfer == Property::Base64 || p.raw.startsWith("data:");
            own[f] = whole ? v : unescape(v, v21);
            use(i, {Contact::Field(f)});
            continue;
        }
        if (n == Kind::PhoneticLast || n == Kind::PhoneticFirst || n == Kind::SortString ||
            (n == Kind::Sound && p.hasType("X-IRMC-N")) || (n == Kind::N && p.hasParam("PHONETIC")))
            use(i, {Contact::Reading});
        else if (n == Kind::Fn || n == Kind::N)
            use(i, {Contact::Name});
        if (n == Kind::N && p.hasParam("SORT-AS"))
            use(i, {Contact::Reading});
        if (n == Kind::Categories)
            use(i, {Contact::Key1, Contact::Key2});
        if (n == Kind::Fn) {
            fn = unescape(v, v21);
        } else if (n == Kind::N) {
            const QStringList parts = components(v, QLatin1Char(';'), v21);
            if (p.hasParam("PHONETIC")) { // RFC 9554: the same name, as it sounds
                phoneticN = joinReading(parts.value(0), parts.value(1));
                continue;
            }
            nFamily = parts.value(0);
            nGiven = parts.value(1);
            if (p.hasParam("SORT-AS")) {
                QString as;
                Property raw = p;
                raw.raw = p.param("SORT-AS");
                d.text(raw, &as);
                // Some Android versions separate the parts with ";" rather than ",".
                const QStringList sorts = components(as, as.contains(QLatin1Char(',')) ? QLatin1Char(',') : QLatin1Char(';'));
                sortAs = joinReading(sorts.value(0), sorts.value(1));
            }
        } else if (n == Kind::PhoneticLast) {
            phoneticLast = unescape(v, v21);
        } else if (n == Kind::PhoneticFirst) {
            phoneticFirst = unescape(v, v21);
        } else if (n == Kind::Sound && p.hasType("X-IRMC-N")) {
            const QStringList parts = components(v, QLatin1Char(';'), v21);
            irmc = joinReading(parts.value(0), parts.value(1));
        } else if (n == Kind::SortString) {
            sortString = unescape(v, v21);
        } else if (n == Kind::Adr) {
            const QStringList a = components(v, QLatin1Char(';'), v21);
            const bool home = p.hasType("HOME");
            const QString address = Address::join({a.value(4), a.value(3), a.value(2), a.value(1)});
            if (!haveAdr || (home && !adrIsHome)) {
                if (haveAdr) {
                    c->extras.append(
                        {QStringLiteral("住所"), (*c)[Contact::Postal] + QLatin1Char(' ') + (*c)[Contact::Address]});
                    if (feeds)
                        (*feeds)[adrAt] = 0;
                }
                use(i, {Contact::Postal, Contact::Address});
                adrAt = i;
                (*c)[Contact::Postal] = a.value(5);
                (*c)[Contact::Address] = address;
                haveAdr = true;
                adrIsHome = home;
            } else {
                c->extras.append({QStringLiteral("住所"), (a.value(5) + QLatin1Char(' ') + address).trimmed()});
            }
        } else if (n == Kind::Email) {
            QString& email = (*c)[Contact::Email];
            if (email.isEmpty()) {
                email = unescape(v, v21);
                use(i, {Contact::Email});
            } else
                c->extras.append({QStringLiteral("E-Mail"), unescape(v, v21)});
        } else if (n == Kind::Tel) {
            QString number = unescape(v, v21);
            if (number.startsWith(QLatin1String("tel:")))
                number = number.mid(4);
            Contact::Field f = Contact::HomeTel;
            QString label = QStringLiteral("電話");
            if (p.hasType("FAX")) {
                f = p.hasType("WORK") ? Contact::FieldCount : Contact::HomeFax;
                label = QStringLiteral("FAX");
            } else if (p.hasType("CELL")) {
                f = Contact::Mobile;
                label = QStringLiteral("携帯電話");
            } else if (p.hasType("WORK")) {
                f = Contact::WorkTel;
                label = QStringLiteral("勤務先電話");
            }
            // A number said to be the home's takes the place of one that said nothing.
            const bool homeField = f == Contact::HomeTel || f == Contact::HomeFax;
            const int slot = f == Contact::HomeFax ? 1 : 0;
            const bool home = homeField && p.hasType("HOME");
            if (home && homeAt[slot] >= 0 && !homeTyped[slot]) {
                c->extras.append({label, (*c)[f]});
                (*c)[f].clear();
                if (feeds)
                    (*feeds)[homeAt[slot]] = 0;
            }
            if (f != Contact::FieldCount && (*c)[f].isEmpty()) {
                (*c)[f] = number;
                use(i, {f});
                if (homeField) {
                    homeAt[slot] = i;
                    homeTyped[slot] = home;
                }
            } else
                c->extras.append({label, number});
        } else if (n == Kind::Categories) {
            categories << components(v, QLatin1Char(','), v21);
        } else if (n == Kind::Bday) {
            c->extras.append({QStringLiteral("誕生日"), unescape(v, v21)});
        } else if (n == Kind::Note) {
            c->extras.append({QStringLiteral("メモ"), unescape(v, v21)});
        } else if (n == Kind::Org) {
            c->extras.append({QStringLiteral("会社"), components(v, QLatin1Char(';'), v21).join(QLatin1Char(' ')).trimmed()});
        } else if (n == Kind::Uid) {
            c->uid = unescape(v, v21).trimmed();
        } else if (n == Kind::Title || n == Kind::Url || n == Kind::Nickname) {
            c->extras.append({QString::fromLatin1(p.name), unescape(v, v21)});
        }
    }
    (*c)[Contact::Name] = !fn.isEmpty() ? fn : joinReading(nFamily, nGiven);
    const QString phonetic = joinReading(phoneticLast, phoneticFirst);
    // Readings come in any form (hiragana from iPhones, full-width katakana); the book's are
    // half-width, as ｼﾒｲ is typed and searched. Our own property gives back exactly what was stored.
    for (const QString& r : {phonetic, phoneticN, sortAs, irmc, sortString})
        if ((*c)[Contact::Reading].isEmpty())
            (*c)[Contact::Reading] = Kana::toHalfWidth(r);
    (*c)[Contact::Key1] = categories.value(0);
    (*c)[Contact::Key2] = categories.value(1);
    // Our own property gives back a value exactly, but only while the standard property still
    // says what we wrote with it: one that differs is the other program's edit, and wins.
    auto asWritten = [](Contact::Field f, QString v) {
        v.remove(QLatin1Char('\r')); // the standard property cannot carry a CR
        if (f != Contact::Reading)
            return v;
        for (qsizetype i = 0; i < v.size(); ++i)
            if (v[i] == QLatin1Char(' ') || v[i] == QChar(0x3000))
                return Kana::toHalfWidth(joinReading(v.left(i), v.mid(i + 1)));
        return Kana::toHalfWidth(v);
    };
    const bool keysOwn = haveOwn[Contact::Key1] || haveOwn[Contact::Key2];
    QStringList keys;
    for (Contact::Field k : {Contact::Key1, Contact::Key2})
        if (const QString v = asWritten(k, own[k]); !v.isEmpty())
            keys << v;
    const bool keysAsWritten =
        (*c)[Contact::Key1] == keys.value(0) && (*c)[Contact::Key2] == keys.value(1);
    for (int f = 0; f < Contact::FieldCount; ++f) {
        if (!haveOwn[f])
            continue;
        const auto field = Contact::Field(f);
        const bool onlyOurs = field == Contact::Extension || field == Contact::Spare1 || field == Contact::Spare2 ||
                              field == Contact::Spare3;
        const bool isKey = field == Contact::Key1 || field == Contact::Key2;
        if (onlyOurs || (isKey ? keysOwn && keysAsWritten : c->fields[f] == asWritten(field, own[f])))
            c->fields[f] = own[f];
    }
    return true;
}

} // namespace VCard::detail
