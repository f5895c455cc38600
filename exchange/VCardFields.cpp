#include "exchange/Address.h"
#include "exchange/Kana.h"
#include "exchange/PersonName.h"
#include "exchange/VCardSyntax.h"

#include <QHash>

namespace VCard::detail {

namespace {

// What a telephone line is, from its TYPE parameters or, where the phone wrote one, its label.
struct TelKind {
    bool fax = false, cell = false, work = false, home = false;
};

TelKind telKindOf(const Property& p)
{
    return {p.hasType("FAX"), p.hasType("CELL"), p.hasType("WORK"), p.hasType("HOME")};
}

// Apple's labels (_$!<Mobile>!$_ and the like, or what the user typed) name the line's kind,
// whatever its TYPE says: an iPhone writes TYPE=pref alone beside the label "Mobile". A label
// that names no kind we keep apart leaves the TYPE to say.
bool telKindOfLabel(QString label, TelKind* k)
{
    label = label.trimmed();
    if (label.startsWith(QLatin1String("_$!<")) && label.endsWith(QLatin1String(">!$_")))
        label = label.mid(4, label.size() - 8);
    label = label.toCaseFolded().remove(QLatin1Char(' '));
    static const QStringList cell = {QStringLiteral("mobile"), QStringLiteral("iphone"),   QStringLiteral("cell"),
                                     QStringLiteral("携帯"),   QStringLiteral("携帯電話"), QStringLiteral("ケータイ")};
    static const QStringList home = {QStringLiteral("home"), QStringLiteral("自宅"), QStringLiteral("main"),
                                     QStringLiteral("代表")};
    static const QStringList work = {QStringLiteral("work"), QStringLiteral("勤務先"), QStringLiteral("会社"),
                                     QStringLiteral("職場")};
    static const QStringList homeFax = {QStringLiteral("homefax"), QStringLiteral("自宅fax"), QStringLiteral("fax")};
    static const QStringList workFax = {QStringLiteral("workfax"), QStringLiteral("勤務先fax"),
                                        QStringLiteral("会社fax")};
    if (cell.contains(label))
        *k = {false, true, false, false};
    else if (home.contains(label))
        *k = {false, false, false, true};
    else if (work.contains(label))
        *k = {false, false, true, false};
    else if (homeFax.contains(label))
        *k = {true, false, false, true};
    else if (workFax.contains(label))
        *k = {true, false, true, false};
    else
        return false;
    return true;
}

// PREF (4.0, 1 the most wanted) or TYPE=pref (3.0): the lower the more wanted; 0 when not said.
int preference(const Property& p)
{
    if (const QByteArrayView v = p.param("PREF"); !v.isEmpty()) {
        bool ok = false;
        const int n = QByteArray(v.data(), v.size()).toInt(&ok);
        return ok && n >= 1 ? n : 1;
    }
    return p.hasType("PREF") ? 1 : 0;
}

bool morePreferred(int candidate, int current)
{
    return candidate > 0 && (current == 0 || candidate < current);
}

// One card's properties read into a contact: each kind of property has its part, then what the
// card says as a whole (its name, whether it is the company's own, its household, its reading,
// and our own values where the standard ones still say what we wrote).
class CardReader {
public:
    CardReader(const std::vector<Property>& props, const Decoder& d, Contact* c, QList<quint32>* feeds)
        : m_props(props), m_d(d), c(c), m_feeds(feeds)
    {
        std::fill(std::begin(fedBy), std::end(fedBy), -1);
    }
    bool read();

private:
    // Property i feeds these fields (for the merge, which keeps what fed nothing).
    void use(qsizetype i, std::initializer_list<Contact::Field> fields)
    {
        if (m_feeds)
            for (Contact::Field f : fields)
                (*m_feeds)[i] |= 1u << f;
    }
    void details(qsizetype i, quint32 part)
    {
        if (m_feeds)
            (*m_feeds)[i] |= part;
    }
    // The field `f` taken from property i; what held it before goes among the values kept apart.
    void displace(Contact::Field f, const QString& label)
    {
        c->extras.append({label, (*c)[f]});
        (*c)[f].clear();
        if (m_feeds && fedBy[f] >= 0)
            (*m_feeds)[fedBy[f]] = 0;
    }
    QString text(const QString& v) const { return unescape(v, v21); }
    void own(qsizetype i, const Property& p, const QString& v);
    void name(const Property& p, const QString& v);
    void address(qsizetype i, const Property& p, const QString& v);
    void email(qsizetype i, const Property& p, const QString& v);
    void tel(qsizetype i, const Property& p, const QString& v);
    void organisation(qsizetype i, const QString& v);
    void related(qsizetype i, const Property& p, const QString& v);
    void finishName();
    void finishHousehold();
    void finishReading();
    void ownValuesWhereTheyStand();

    const std::vector<Property>& m_props;
    const Decoder& m_d;
    Contact* c;
    QList<quint32>* m_feeds;
    bool v21 = false;
    QHash<QByteArray, QString> labels;          // by group
    QHash<QByteArray, qsizetype> labelAt;       // the label's property, by group
    qsizetype adrAt = -1, homeAt[2] = {-1, -1}; // the home telephone's and fax's property
    bool homeTyped[2] = {};
    // Which property filled each field, and how much it was preferred, so that a preferred one
    // later in the card takes the field.
    qsizetype fedBy[Contact::FieldCount];
    int fedPref[Contact::FieldCount] = {};
    QString fn, nFamily, nGiven, phoneticLast, phoneticFirst, phoneticN, sortAs, irmc, sortString;
    QString org, nickname, firstEmail;
    bool companyCard = false;
    QList<Addressee::Member> ownHousehold;
    QStringList relatedNames, relations;
    bool haveOwn[Contact::FieldCount] = {};
    QString ownValue[Contact::FieldCount];
    bool haveAdr = false, adrIsHome = false, adrWork = false;
    QStringList categories;
    QStringList labelsOfAddress;
};

bool CardReader::read()
{
    if (m_feeds)
        m_feeds->fill(0, m_props.size());
    v21 = std::any_of(m_props.begin(), m_props.end(),
                      [](const Property& p) { return p.kind == Kind::Version && p.raw.trimmed() == "2.1"; });
    QString v;
    for (qsizetype i = 0; i < qsizetype(m_props.size()); ++i) {
        const Property& p = m_props[i];
        if (p.kind == Kind::Label && !p.group.isEmpty() && m_d.text(p, &v)) {
            labels.insert(p.group.toByteArray(), text(v));
            labelAt.insert(p.group.toByteArray(), i);
        }
    }
    for (qsizetype i = 0; i < qsizetype(m_props.size()); ++i) {
        const Property& p = m_props[i];
        // A photo or a sound of several megabytes is never decoded only to be passed over.
        if (p.kind == Kind::Other || p.kind == Kind::Version)
            continue;
        if (!m_d.text(p, &v))
            return false;
        const Kind n = p.kind;
        if (n == Kind::Own) {
            own(i, p, v);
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
        if (n == Kind::Fn || n == Kind::N || n == Kind::PhoneticLast || n == Kind::PhoneticFirst ||
            (n == Kind::Sound && p.hasType("X-IRMC-N")) || n == Kind::SortString) {
            name(p, v);
        } else if (n == Kind::Adr) {
            address(i, p, v);
        } else if (n == Kind::AdrLabel) {
            // A printed label of an address: the address where the card has no other, else kept
            // beside it. Left as it stands on a card written back: the book's address goes out
            // as an ADR of its own.
            QString label = text(v).simplified();
            if (!label.isEmpty())
                labelsOfAddress << label;
        } else if (n == Kind::Email) {
            email(i, p, v);
        } else if (n == Kind::Tel) {
            tel(i, p, v);
        } else if (n == Kind::Categories) {
            categories << components(v, QLatin1Char(','), v21);
        } else if (n == Kind::Bday) {
            c->extras.append({QStringLiteral("誕生日"), text(v)});
        } else if (n == Kind::Note) {
            c->extras.append({QStringLiteral("メモ"), text(v)});
        } else if (n == Kind::Org) {
            organisation(i, v);
        } else if (n == Kind::Title && c->details.title.isEmpty() && !text(v).trimmed().isEmpty()) {
            details(i, kTitleBit);
            c->details.title = text(v).trimmed();
        } else if (n == Kind::PhoneticOrg) {
            details(i, kOrgReadingBit);
            c->details.companyReading = Kana::toHalfWidth(text(v).trimmed());
        } else if (n == Kind::CardKind || n == Kind::ShowAs) {
            details(i, kOrgCardBit);
            const QString k = text(v).trimmed().toLower();
            companyCard = companyCard || k == QLatin1String("org") || k == QLatin1String("company");
        } else if (n == Kind::Household) {
            details(i, kHouseholdBit);
            // Servers that do not know the property escape its semicolons as text's: taken as
            // text first, it reads the same either way.
            const QStringList parts = text(v).split(QLatin1Char(';'));
            static const QStringList known = {QStringLiteral("spouse"), QStringLiteral("child"),
                                              QStringLiteral("parent"), QStringLiteral("kin")};
            ownHousehold << Addressee::Member{parts.value(0), parts.value(1), parts.value(2),
                                              known.contains(parts.value(3)) ? parts.value(3) : QString()};
        } else if (n == Kind::Related || n == Kind::RelatedNames) {
            related(i, p, v);
        } else if (n == Kind::Uid) {
            c->uid = text(v).trimmed();
        } else if (n == Kind::Title || n == Kind::Url || n == Kind::Nickname) {
            if (n == Kind::Nickname && nickname.isEmpty())
                nickname = text(v).trimmed();
            c->extras.append({QString::fromLatin1(p.name), text(v)});
        }
    }
    finishName();
    finishHousehold();
    finishReading();
    for (const QString& label : std::as_const(labelsOfAddress)) {
        if ((*c)[Contact::Address].isEmpty())
            (*c)[Contact::Address] = label;
        else if (label != (*c)[Contact::Address].simplified())
            c->extras.append({QStringLiteral("LABEL"), label});
    }
    ownValuesWhereTheyStand();
    return true;
}

// Our own property for a field: the value exactly as the book holds it.
void CardReader::own(qsizetype i, const Property& p, const QString& v)
{
    const int f = p.own;
    haveOwn[f] = true;
    // A value sent as base64 (or as a data URI) is the value itself, with nothing escaped.
    const bool whole = p.transfer == Property::Base64 || p.raw.startsWith("data:");
    ownValue[f] = whole ? v : text(v);
    use(i, {Contact::Field(f)});
}

// FN and N, and the readings every phone writes its own way.
void CardReader::name(const Property& p, const QString& v)
{
    const Kind n = p.kind;
    if (n == Kind::Fn) {
        // A blank before the name (FN: 太郎) is no part of it.
        fn = text(v).trimmed();
    } else if (n == Kind::N) {
        const QStringList parts = components(v, QLatin1Char(';'), v21);
        if (p.hasParam("PHONETIC")) { // RFC 9554: the same name, as it sounds
            phoneticN = joinReading(parts.value(0), parts.value(1));
            return;
        }
        nFamily = parts.value(0);
        nGiven = parts.value(1);
        if (p.hasParam("SORT-AS")) {
            QString as;
            Property raw = p;
            raw.raw = p.param("SORT-AS");
            m_d.text(raw, &as);
            // Some Android versions separate the parts with ";" rather than ",".
            const QStringList sorts =
                components(as, as.contains(QLatin1Char(',')) ? QLatin1Char(',') : QLatin1Char(';'));
            sortAs = joinReading(sorts.value(0), sorts.value(1));
        }
    } else if (n == Kind::PhoneticLast) {
        phoneticLast = text(v);
    } else if (n == Kind::PhoneticFirst) {
        phoneticFirst = text(v);
    } else if (n == Kind::Sound) {
        const QStringList parts = components(v, QLatin1Char(';'), v21);
        irmc = joinReading(parts.value(0), parts.value(1));
    } else if (n == Kind::SortString) {
        sortString = text(v);
    }
}

// The home's address before any other; the others kept apart.
void CardReader::address(qsizetype i, const Property& p, const QString& v)
{
    const QStringList a = components(v, QLatin1Char(';'), v21);
    const bool home = p.hasType("HOME");
    const QString address = Address::join({a.value(4), a.value(3), a.value(2), a.value(1)});
    // An empty address (XING writes one for the home beside the work's) takes no one's place.
    if (address.trimmed().isEmpty() && a.value(5).trimmed().isEmpty())
        return;
    if (!haveAdr || (home && !adrIsHome)) {
        if (haveAdr) {
            c->extras.append(
                {QStringLiteral("住所"), (*c)[Contact::Postal] + QLatin1Char(' ') + (*c)[Contact::Address]});
            if (m_feeds)
                (*m_feeds)[adrAt] = 0;
        }
        use(i, {Contact::Postal, Contact::Address});
        adrAt = i;
        (*c)[Contact::Postal] = a.value(5);
        (*c)[Contact::Address] = address;
        haveAdr = true;
        adrIsHome = home;
        adrWork = p.hasType("WORK");
    } else {
        c->extras.append({QStringLiteral("住所"), (a.value(5) + QLatin1Char(' ') + address).trimmed()});
    }
}

// The most preferred e-mail address; the others kept apart.
void CardReader::email(qsizetype i, const Property& p, const QString& v)
{
    QString& email = (*c)[Contact::Email];
    const int pref = preference(p);
    if (!email.isEmpty() && morePreferred(pref, fedPref[Contact::Email]))
        displace(Contact::Email, QStringLiteral("E-Mail"));
    if (email.isEmpty()) {
        email = text(v);
        use(i, {Contact::Email});
        fedBy[Contact::Email] = i;
        fedPref[Contact::Email] = pref;
    } else
        c->extras.append({QStringLiteral("E-Mail"), text(v)});
    if (firstEmail.isEmpty())
        firstEmail = text(v).trimmed();
}

// A telephone line into the field its kind says, the home's and the preferred first.
void CardReader::tel(qsizetype i, const Property& p, const QString& v)
{
    QString number = text(v);
    if (number.startsWith(QLatin1String("tel:")))
        number = number.mid(4);
    TelKind kind = telKindOf(p);
    if (!p.group.isEmpty())
        if (const auto l = labels.constFind(p.group.toByteArray()); l != labels.constEnd())
            telKindOfLabel(*l, &kind);
    Contact::Field f = Contact::HomeTel;
    QString label = QStringLiteral("電話");
    if (kind.fax) {
        f = kind.work ? Contact::FieldCount : Contact::HomeFax;
        label = QStringLiteral("FAX");
    } else if (kind.cell) {
        f = Contact::Mobile;
        label = QStringLiteral("携帯電話");
    } else if (kind.work) {
        f = Contact::WorkTel;
        label = QStringLiteral("勤務先電話");
    }
    // A number said to be the home's takes the place of one that said nothing, and a
    // preferred number the place of one that was not.
    const bool homeField = f == Contact::HomeTel || f == Contact::HomeFax;
    const int slot = f == Contact::HomeFax ? 1 : 0;
    const bool home = homeField && kind.home;
    const int pref = preference(p);
    if (f != Contact::FieldCount && !(*c)[f].isEmpty() &&
        ((home && homeAt[slot] >= 0 && !homeTyped[slot]) || morePreferred(pref, fedPref[f])))
        displace(f, label);
    if (f != Contact::FieldCount && (*c)[f].isEmpty()) {
        (*c)[f] = number;
        use(i, {f});
        fedBy[f] = i;
        fedPref[f] = pref;
        if (homeField) {
            homeAt[slot] = i;
            homeTyped[slot] = home;
        }
    } else
        c->extras.append({label, number});
}

// The first ORG: the company and its departments; a second is kept apart.
void CardReader::organisation(qsizetype i, const QString& v)
{
    const QStringList parts = components(v, QLatin1Char(';'), v21);
    const QString company = parts.join(QLatin1Char(' ')).trimmed();
    if (org.isEmpty() && !company.isEmpty()) {
        org = company;
        details(i, kOrgBit);
        c->details.company = parts.value(0).trimmed();
        QStringList departments;
        for (const QString& d : parts.mid(1))
            if (!d.trimmed().isEmpty())
                departments << d.trimmed();
        // Two lines are all a card has room for: any further unit goes on the second.
        if (departments.size() > Addressee::kMaxDepartments)
            departments = {departments[0], departments.mid(1).join(QLatin1Char(' '))};
        c->details.departments = departments;
    } else if (!company.isEmpty()) {
        c->extras.append({QStringLiteral("会社"), company});
    }
}

// A family member named in words (not a link to another card) shares the card.
void CardReader::related(qsizetype i, const Property& p, const QString& v)
{
    const QString label = p.kind == Kind::Related ? QString::fromLatin1(p.param("TYPE").toByteArray()).toLower()
                                                  : labels.value(p.group.toByteArray()).toLower();
    const QString who = text(v).trimmed();
    // The words of the household, each with the relation it keeps.
    static const std::pair<QString, QString> family[] = {
        {QStringLiteral("spouse"), QStringLiteral("spouse")}, {QStringLiteral("partner"), QStringLiteral("spouse")},
        {QStringLiteral("配偶者"), QStringLiteral("spouse")}, {QStringLiteral("child"), QStringLiteral("child")},
        {QStringLiteral("son"), QStringLiteral("child")},     {QStringLiteral("daughter"), QStringLiteral("child")},
        {QStringLiteral("子供"), QStringLiteral("child")},    {QStringLiteral("parent"), QStringLiteral("parent")},
        {QStringLiteral("kin"), QStringLiteral("kin")},       {QStringLiteral("家族"), QStringLiteral("kin")}};
    const bool link = who.contains(QLatin1Char(':')) && !p.hasParam("VALUE");
    const auto word = std::find_if(std::begin(family), std::end(family),
                                   [&](const auto& f) { return label.contains(f.first); });
    if (!who.isEmpty() && !link && word != std::end(family)) {
        details(i, kHouseholdBit);
        // Its label is part of it: kept, dropped and written with it.
        if (const auto at = labelAt.constFind(p.group.toByteArray()); at != labelAt.cend() && !p.group.isEmpty())
            details(*at, kHouseholdBit);
        relatedNames << who;
        relations << word->second;
    } else if (!who.isEmpty()) {
        c->extras.append({QStringLiteral("関係"), who});
    }
}

// A card without a personal name is shown by the phone by its company (a company card:
// N:;;;; with X-ABShowAs:COMPANY), else its nickname or e-mail: the book shows it so too.
void CardReader::finishName()
{
    QString name = !fn.isEmpty() ? fn : PersonName::join(nFamily.trimmed(), nGiven.trimmed()).trimmed();
    for (const QString& instead : {org, nickname, firstEmail})
        if (name.isEmpty())
            name = instead;
    (*c)[Contact::Name] = name;
    if (PersonName::fits(name, nFamily.trimmed(), nGiven.trimmed())) {
        c->family = nFamily.trimmed();
        c->given = nGiven.trimmed();
    }
    // The card is the company's own (no person, or the phone told to show the company): written
    // to at the company's address, with 御中.
    if (!c->details.company.isEmpty() && (companyCard || name == org))
        c->details.companyAddress = true;
    else if (!c->details.company.isEmpty() && haveAdr && !adrIsHome && adrWork)
        c->details.companyAddress = true;
}

// Our own members give the household exactly; else the family the card names.
void CardReader::finishHousehold()
{
    if (!ownHousehold.isEmpty()) {
        c->details.household = ownHousehold;
        return;
    }
    const QString ownFamily = c->family.isEmpty() ? PersonName::split((*c)[Contact::Name]).first : c->family;
    for (qsizetype i = 0; i < relatedNames.size(); ++i) {
        const auto [family, given] = PersonName::member(relatedNames[i], ownFamily);
        c->details.household << Addressee::Member{given, family, {}, relations.value(i)};
    }
}

// Readings come in any form (hiragana from iPhones, full-width katakana); the book's are
// half-width, as ｼﾒｲ is typed and searched. Our own property gives back exactly what was stored.
void CardReader::finishReading()
{
    const QString phonetic = joinReading(phoneticLast, phoneticFirst);
    for (const QString& r : {phonetic, phoneticN, sortAs, irmc, sortString})
        if ((*c)[Contact::Reading].isEmpty())
            (*c)[Contact::Reading] = Kana::toHalfWidth(r);
    (*c)[Contact::Key1] = categories.value(0);
    (*c)[Contact::Key2] = categories.value(1);
}

// Our own property gives back a value exactly, but only while the standard property still
// says what we wrote with it: one that differs is the other program's edit, and wins.
void CardReader::ownValuesWhereTheyStand()
{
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
        if (const QString v = asWritten(k, ownValue[k]); !v.isEmpty())
            keys << v;
    const bool keysAsWritten = (*c)[Contact::Key1] == keys.value(0) && (*c)[Contact::Key2] == keys.value(1);
    for (int f = 0; f < Contact::FieldCount; ++f) {
        if (!haveOwn[f])
            continue;
        const auto field = Contact::Field(f);
        const bool onlyOurs = field == Contact::Extension || field == Contact::Spare1 || field == Contact::Spare2 ||
                              field == Contact::Spare3;
        const bool isKey = field == Contact::Key1 || field == Contact::Key2;
        if (onlyOurs || (isKey ? keysOwn && keysAsWritten : c->fields[f] == asWritten(field, ownValue[f])))
            c->fields[f] = ownValue[f];
    }
}

} // namespace

bool toContact(const std::vector<Property>& props, const Decoder& d, Contact* c, QList<quint32>* feeds)
{
    return CardReader(props, d, c, feeds).read();
}

} // namespace VCard::detail
