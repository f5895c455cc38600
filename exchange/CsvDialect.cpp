#include "exchange/CsvDialect.h"

#include <QRegularExpression>

#include "exchange/CsvPostcard.h"

#include "exchange/PersonName.h"

#include "exchange/Address.h"
#include "exchange/Csv.h"
#include "exchange/TextCodec.h"

#include <QHash>
#include <QIODevice>
#include <QSet>
#include <array>

namespace CsvDialect {

namespace {

// Our own header: the table's field names, identifier first.
const QStringList& ourHeader()
{
    static const QStringList h = {
        QStringLiteral("個人住所録ID"), QStringLiteral("シメイ"),       QStringLiteral("氏名"),
        QStringLiteral("郵便番号"),     QStringLiteral("住所"),         QStringLiteral("E-Mail"),
        QStringLiteral("自宅TEL"),      QStringLiteral("携帯TEL"),      QStringLiteral("自宅FAX"),
        QStringLiteral("会社直通TEL"),  QStringLiteral("会社内線番号"), QStringLiteral("予備１"),
        QStringLiteral("予備２"),       QStringLiteral("予備３"),       QStringLiteral("検索キー１"),
        QStringLiteral("検索キー２")};
    return h;
}

// What the book keeps beside the table (宛名の詳細 and the 年賀状 marks), after its fields.
const QStringList& ourDetailHeader()
{
    static const QStringList h = {QStringLiteral("会社名"),   QStringLiteral("会社名ｼﾒｲ"), QStringLiteral("部署"),
                                  QStringLiteral("役職"),     QStringLiteral("会社宛"),    QStringLiteral("連名"),
                                  QStringLiteral("敬称"),     QStringLiteral("年賀状送"),  QStringLiteral("年賀状受"),
                                  QStringLiteral("喪中")};
    return h;
}

const QStringList& googleHeader()
{
    static const QStringList h = {QStringLiteral("First Name"),
                                  QStringLiteral("Middle Name"),
                                  QStringLiteral("Last Name"),
                                  QStringLiteral("Phonetic First Name"),
                                  QStringLiteral("Phonetic Middle Name"),
                                  QStringLiteral("Phonetic Last Name"),
                                  QStringLiteral("Labels"),
                                  QStringLiteral("E-mail 1 - Label"),
                                  QStringLiteral("E-mail 1 - Value"),
                                  QStringLiteral("Phone 1 - Label"),
                                  QStringLiteral("Phone 1 - Value"),
                                  QStringLiteral("Phone 2 - Label"),
                                  QStringLiteral("Phone 2 - Value"),
                                  QStringLiteral("Phone 3 - Label"),
                                  QStringLiteral("Phone 3 - Value"),
                                  QStringLiteral("Phone 4 - Label"),
                                  QStringLiteral("Phone 4 - Value"),
                                  QStringLiteral("Address 1 - Label"),
                                  QStringLiteral("Address 1 - Formatted"),
                                  QStringLiteral("Address 1 - Street"),
                                  QStringLiteral("Address 1 - Postal Code"),
                                  QStringLiteral("Organization 1 - Name"),
                                  QStringLiteral("Organization 1 - Yomi"),
                                  QStringLiteral("Organization 1 - Title"),
                                  QStringLiteral("Organization 1 - Department"),
                                  QStringLiteral("Notes")};
    return h;
}

const QStringList& outlookHeader()
{
    static const QStringList h = {
        QStringLiteral("First Name"),     QStringLiteral("Last Name"),      QStringLiteral("Given Yomi"),
        QStringLiteral("Surname Yomi"),   QStringLiteral("Home Street"),    QStringLiteral("Home Postal Code"),
        QStringLiteral("Home Phone"),     QStringLiteral("Mobile Phone"),   QStringLiteral("Home Fax"),
        QStringLiteral("Business Phone"), QStringLiteral("E-mail Address"), QStringLiteral("Categories"),
        QStringLiteral("Company"),        QStringLiteral("Company Yomi"),   QStringLiteral("Department"),
        QStringLiteral("Job Title"),      QStringLiteral("Business Street"), QStringLiteral("Business Postal Code"),
        QStringLiteral("Notes")};
    return h;
}

// A header cell as compared: no blanks, no brackets, lower case, full-width Latin narrowed.
QString key(const QString& s)
{
    return CsvPostcard::key(s);
}

// Japanese Outlook writes its own headers; these are the ones that carry our fields.
const QHash<QString, QString>& outlookAliases()
{
    static const QHash<QString, QString> a = {
        {key(QStringLiteral("姓")), key(QStringLiteral("Last Name"))},
        {key(QStringLiteral("名")), key(QStringLiteral("First Name"))},
        {key(QStringLiteral("姓 (フリガナ)")), key(QStringLiteral("Surname Yomi"))},
        {key(QStringLiteral("姓 (ふりがな)")), key(QStringLiteral("Surname Yomi"))},
        {key(QStringLiteral("フリガナ (姓)")), key(QStringLiteral("Surname Yomi"))},
        {key(QStringLiteral("名 (フリガナ)")), key(QStringLiteral("Given Yomi"))},
        {key(QStringLiteral("名 (ふりがな)")), key(QStringLiteral("Given Yomi"))},
        {key(QStringLiteral("フリガナ (名)")), key(QStringLiteral("Given Yomi"))},
        {key(QStringLiteral("電子メール アドレス")), key(QStringLiteral("E-mail Address"))},
        {key(QStringLiteral("電子メール 2 アドレス")), key(QStringLiteral("E-mail 2 Address"))},
        {key(QStringLiteral("自宅電話")), key(QStringLiteral("Home Phone"))},
        {key(QStringLiteral("携帯電話")), key(QStringLiteral("Mobile Phone"))},
        {key(QStringLiteral("自宅ファックス")), key(QStringLiteral("Home Fax"))},
        {key(QStringLiteral("会社電話")), key(QStringLiteral("Business Phone"))},
        {key(QStringLiteral("郵便番号 (自宅)")), key(QStringLiteral("Home Postal Code"))},
        {key(QStringLiteral("都道府県 (自宅)")), key(QStringLiteral("Home State"))},
        {key(QStringLiteral("市区町村 (自宅)")), key(QStringLiteral("Home City"))},
        {key(QStringLiteral("市町村 (自宅)")), key(QStringLiteral("Home City"))},
        {key(QStringLiteral("自宅 FAX")), key(QStringLiteral("Home Fax"))},
        {key(QStringLiteral("番地 2 (自宅)")), key(QStringLiteral("Home Street 2"))},
        {key(QStringLiteral("番地 3 (自宅)")), key(QStringLiteral("Home Street 3"))},
        {key(QStringLiteral("番地 (自宅)")), key(QStringLiteral("Home Street"))},
        {key(QStringLiteral("分類")), key(QStringLiteral("Categories"))},
        {key(QStringLiteral("メモ")), key(QStringLiteral("Notes"))},
        {key(QStringLiteral("誕生日")), key(QStringLiteral("Birthday"))},
        {key(QStringLiteral("会社名")), key(QStringLiteral("Company"))},
        {key(QStringLiteral("部署")), key(QStringLiteral("Department"))},
        {key(QStringLiteral("役職")), key(QStringLiteral("Job Title"))},
        {key(QStringLiteral("番地 (会社)")), key(QStringLiteral("Business Street"))},
        {key(QStringLiteral("市区町村 (会社)")), key(QStringLiteral("Business City"))},
        {key(QStringLiteral("都道府県 (会社)")), key(QStringLiteral("Business State"))},
        {key(QStringLiteral("郵便番号 (会社)")), key(QStringLiteral("Business Postal Code"))},
    };
    return a;
}

// The columns of a file by their compared names.
struct Columns {
    QHash<QString, int> at;
    QString value(const QStringList& row, const QString& name) const
    {
        const int i = column(name);
        return i < 0 ? QString() : row.value(i);
    }
    bool has(const QString& name) const { return column(name) >= 0; }
    // `name` must have static storage (a literal, or a table made once): its column is then
    // found by the name's address, without making a string of it for every row.
    QString value(const QStringList& row, const char* name) const
    {
        const int i = column(name);
        return i < 0 ? QString() : row.value(i);
    }
    bool has(const char* name) const { return column(name) >= 0; }
    // Our own columns, in table order, found once for the file.
    const std::array<int, Contact::FieldCount>& ours() const
    {
        if (!m_oursFound) {
            for (int f = 0; f < Contact::FieldCount; ++f)
                m_ours[f] = column(ourHeader()[f + 1]);
            m_oursFound = true;
        }
        return m_ours;
    }

    // Whatever no column that was asked for holds, under its column's name: every value of a
    // file is taken or counted.
    void rest(const QStringList& header, const QStringList& row, Contact& c) const
    {
        for (int i = 0; i < row.size() && i < header.size(); ++i)
            if (!m_taken.contains(i) && !row[i].trimmed().isEmpty())
                c.extras.append({header[i].trimmed(), row[i].trimmed()});
    }

private:
    // Each name made into its compared form once for the file, not once for every row.
    int column(const QString& name) const
    {
        auto it = m_byName.constFind(name);
        if (it == m_byName.constEnd()) {
            it = m_byName.insert(name, at.value(key(name), -1));
            if (*it >= 0)
                m_taken.insert(*it);
        }
        return *it;
    }
    int column(const char* name) const
    {
        auto it = m_byAddress.constFind(name);
        if (it == m_byAddress.constEnd())
            it = m_byAddress.insert(name, column(QString::fromLatin1(name)));
        return *it;
    }
    mutable QSet<int> m_taken;
    mutable QHash<QString, int> m_byName;
    mutable QHash<const char*, int> m_byAddress;
    mutable std::array<int, Contact::FieldCount> m_ours{};
    mutable bool m_oursFound = false;
};

QString joinName(const QString& family, const QString& given)
{
    if (family.isEmpty() || given.isEmpty())
        return family + given;
    return family + QLatin1Char(' ') + given;
}

std::pair<QString, QString> splitName(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] == QLatin1Char(' ') || s[i] == QChar(0x3000))
            return {s.left(i), s.mid(i + 1)};
    return {s, QString()};
}

void put(Contact& c, Contact::Field f, const QString& value, const QString& label)
{
    if (value.isEmpty())
        return;
    if (c[f].isEmpty())
        c[f] = value;
    else
        c.extras.append({label, value});
}

Contact fromOurs(const Columns& cols, const QStringList& row)
{
    Contact c;
    const auto& at = cols.ours();
    for (int f = 0; f < Contact::FieldCount; ++f)
        if (at[f] >= 0)
            c.fields[f] = row.value(at[f]);
    cols.value(row, ourHeader()[0]); // the identifier: the book gives its own
    const QStringList& h = ourDetailHeader();
    auto v = [&](int i) { return cols.value(row, h[i]); };
    Addressee::Details& d = c.details;
    d.company = v(0);
    d.companyReading = v(1);
    d.departments = v(2).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(0, Addressee::kMaxDepartments);
    d.title = v(3);
    d.companyAddress = !v(4).isEmpty() && v(4) != QLatin1String("0");
    for (const QString& line : v(5).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char(';'));
        d.household << Addressee::Member{parts.value(0), parts.value(1), parts.value(2), parts.value(3)};
    }
    c.marks.honorific = v(6);
    c.marks.sent = v(7).toInt();
    c.marks.received = v(8).toInt();
    c.marks.mourning = v(9).toInt();
    return c;
}

Contact fromGoogle(const Columns& cols, const QStringList& row)
{
    Contact c;
    auto v = [&](const char* name) { return cols.value(row, name); };
    const bool firstLast = cols.has("Last Name") || cols.has("First Name");
    c.family = firstLast ? v("Last Name") : v("Family Name");
    c.given = firstLast ? v("First Name") : v("Given Name");
    c[Contact::Name] = firstLast || v("Name").isEmpty() ? PersonName::join(c.family, c.given) : v("Name");
    if (!PersonName::fits(c[Contact::Name], c.family, c.given))
        c.family = c.given = QString();
    c[Contact::Reading] =
        Kana::toHalfWidth(cols.has("Phonetic Last Name") ? joinName(v("Phonetic Last Name"), v("Phonetic First Name"))
                                                         : joinName(v("Family Name Yomi"), v("Given Name Yomi")));
    struct Numbered {
        QByteArray mail, mailLabel, label, type, value;
    };
    static const std::array<Numbered, 9> numbered = [] {
        std::array<Numbered, 9> a;
        for (int i = 0; i < 9; ++i) {
            const QByteArray n = QByteArray::number(i + 1);
            a[i] = {"E-mail " + n + " - Value", "E-mail " + n + " - Label", "Phone " + n + " - Label",
                    "Phone " + n + " - Type", "Phone " + n + " - Value"};
        }
        return a;
    }();
    // The labels of what is taken (Home, Work, * myContacts) say only where it was.
    for (const char* label : {"Address 1 - Label", "Address 1 - Type", "Organization 1 - Type"})
        cols.has(label);
    for (const Numbered& names : numbered) {
        cols.has(names.mailLabel.constData());
        const QStringList mails = v(names.mail.constData()).split(kMany, Qt::SkipEmptyParts);
        for (const QString& m : mails)
            put(c, Contact::Email, m.trimmed(), QStringLiteral("E-Mail"));
        const QString label = (v(names.label.constData()) + v(names.type.constData())).toLower();
        for (const QString& number : v(names.value.constData()).split(kMany, Qt::SkipEmptyParts)) {
            const Contact::Field f = label.contains(QLatin1String("fax"))      ? Contact::HomeFax
                                     : label.contains(QLatin1String("mobile")) ? Contact::Mobile
                                     : label.contains(QLatin1String("work"))   ? Contact::WorkTel
                                                                               : Contact::HomeTel;
            put(c, f, number.trimmed(), QStringLiteral("電話"));
        }
    }
    const QString parts = Address::join(
        {v("Address 1 - Region"), v("Address 1 - City"), v("Address 1 - Street"), v("Address 1 - Extended Address")});
    c[Contact::Address] = parts.isEmpty() ? v("Address 1 - Formatted") : parts;
    c[Contact::Postal] = v("Address 1 - Postal Code");
    QStringList labels = (v("Labels") + v("Group Membership")).split(kMany, Qt::SkipEmptyParts);
    labels.removeIf([](const QString& l) { return l.trimmed().startsWith(QLatin1Char('*')); }); // Google's own
    c[Contact::Key1] = labels.value(0).trimmed();
    c[Contact::Key2] = labels.value(1).trimmed();
    Addressee::Details& d = c.details;
    d.company = !v("Organization 1 - Name").isEmpty() ? v("Organization 1 - Name") : v("Organization Name");
    d.companyReading = Kana::toHalfWidth(!v("Organization 1 - Yomi").isEmpty() ? v("Organization 1 - Yomi")
                                                                                : v("Organization Name Yomi"));
    d.title = !v("Organization 1 - Title").isEmpty() ? v("Organization 1 - Title") : v("Organization Title");
    const QString department =
        !v("Organization 1 - Department").isEmpty() ? v("Organization 1 - Department") : v("Organization Department");
    d.departments = department.split(kMany, Qt::SkipEmptyParts).mid(0, Addressee::kMaxDepartments);
    for (const char* extra : {"Birthday", "Notes"})
        if (!v(extra).isEmpty())
            c.extras.append({QString::fromLatin1(extra), v(extra)});
    return c;
}

Contact fromOutlook(const Columns& cols, const QStringList& row)
{
    Contact c;
    auto v = [&](const char* name) { return cols.value(row, name); };
    c.family = v("Last Name");
    c.given = v("First Name");
    c[Contact::Name] = PersonName::join(c.family, c.given);
    c[Contact::Reading] = Kana::toHalfWidth(joinName(v("Surname Yomi"), v("Given Yomi")));
    c[Contact::Postal] = v("Home Postal Code");
    const QString more = Address::join({{}, {}, v("Home Street 2"), v("Home Street 3")});
    c[Contact::Address] = Address::join({v("Home State"), v("Home City"), v("Home Street"), more});
    c[Contact::Email] = v("E-mail Address");
    put(c, Contact::Email, v("E-mail 2 Address"), QStringLiteral("E-Mail"));
    put(c, Contact::Email, v("E-mail 3 Address"), QStringLiteral("E-Mail"));
    c[Contact::HomeTel] = v("Home Phone");
    put(c, Contact::HomeTel, v("Home Phone 2"), QStringLiteral("自宅電話２"));
    c[Contact::Mobile] = v("Mobile Phone");
    c[Contact::HomeFax] = v("Home Fax");
    c[Contact::WorkTel] = v("Business Phone");
    const QStringList cats = v("Categories").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    c[Contact::Key1] = cats.value(0).trimmed();
    c[Contact::Key2] = cats.value(1).trimmed();
    Addressee::Details& d = c.details;
    d.company = v("Company");
    d.companyReading = Kana::toHalfWidth(v("Company Yomi"));
    d.departments = v("Department").split(QLatin1Char(';'), Qt::SkipEmptyParts).mid(0, Addressee::kMaxDepartments);
    d.title = v("Job Title");
    // The business address is the address where there is no home one; beside a home, it is
    // kept apart.
    const QString businessMore = Address::join({{}, {}, v("Business Street 2"), v("Business Street 3")});
    const QString business =
        Address::join({v("Business State"), v("Business City"), v("Business Street"), businessMore});
    const QString businessPostal = v("Business Postal Code");
    if (c[Contact::Address].isEmpty() && c[Contact::Postal].isEmpty() && !(business + businessPostal).isEmpty()) {
        c[Contact::Address] = business;
        c[Contact::Postal] = businessPostal;
        d.companyAddress = !d.company.isEmpty();
    } else if (!(business + businessPostal).isEmpty()) {
        c.extras.append({QStringLiteral("会社の住所"), (businessPostal + QLatin1Char(' ') + business).trimmed()});
    }
    for (const char* extra : {"Birthday", "Notes", "Business Fax"})
        if (!v(extra).isEmpty())
            c.extras.append({QString::fromLatin1(extra), v(extra)});
    return c;
}

const std::pair<Kind, CsvPostcard::Kind> kPostcards[] = {{Atena, CsvPostcard::Atena},
                                                         {Kansei, CsvPostcard::Kansei},
                                                         {Nenga, CsvPostcard::Nenga},
                                                         {DesignKit, CsvPostcard::DesignKit},
                                                         {Kitamura, CsvPostcard::Kitamura},
                                                         {Service, CsvPostcard::Service}};

CsvPostcard::Kind postcard(Kind k)
{
    for (const auto& [ours, theirs] : kPostcards)
        if (ours == k)
            return theirs;
    return CsvPostcard::Nenga;
}

bool isPostcard(Kind k)
{
    return std::any_of(std::begin(kPostcards), std::end(kPostcards), [k](const auto& p) { return p.first == k; });
}

int season()
{
    return PrintMarks::season(QDate::currentDate());
}

} // namespace

QString nameOf(Kind k)
{
    switch (k) {
    case Ours:
        return QStringLiteral("ぬ：住所録 CSV");
    case Google:
        return QStringLiteral("Google 連絡先 CSV");
    case Outlook:
        return QStringLiteral("Outlook CSV");
    case Atena:
    case Kansei:
    case Nenga:
    case DesignKit:
    case Kitamura:
    case Service:
        return CsvPostcard::nameOf(postcard(k));
    case Unknown:
        break;
    }
    return QStringLiteral("CSV");
}

Kind detect(const QStringList& header)
{
    QSet<QString> keys, raw;
    for (const QString& h : header) {
        const QString k = key(h);
        raw.insert(k);
        keys.insert(outlookAliases().value(k, k));
    }
    auto has = [&](const char* name) { return keys.contains(key(QString::fromLatin1(name))); };
    if (keys.contains(key(QStringLiteral("シメイ"))) && keys.contains(key(QStringLiteral("氏名"))))
        return Ours;
    // Before Outlook's: a postcard program's 自宅電話 is among Outlook's Japanese names too.
    if (CsvPostcard::Kind k; CsvPostcard::detect(raw, &k))
        for (const auto& [ours, theirs] : kPostcards)
            if (theirs == k)
                return ours;
    if (has("E-mail 1 - Value") || has("Phonetic Last Name") || has("Given Name Yomi") || has("Group Membership") ||
        has("Phone 1 - Value"))
        return Google;
    if (has("E-mail Address") || has("Given Yomi") || has("Surname Yomi") || has("Home Phone") || has("Mobile Phone") ||
        ((has("First Name") || has("Last Name")) &&
         (has("Company") || has("Job Title") || has("Business Street") || has("Business Phone"))))
        return Outlook;
    return Unknown;
}

namespace {

// Google's and Outlook's files, and the 年賀状 spreadsheet list, end up opened in spreadsheet
// programs, which run a cell beginning with one of these as a formula; an apostrophe first makes
// it text, as those programs expect. A telephone number (+81 3…, -1) is no formula and stays as
// it is; the postcard programs read their own lists and never see a formula.
bool runsAsFormula(const QString& v)
{
    if (v.isEmpty())
        return false;
    const QChar c = v.front();
    if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
        // A telephone number (+81 3-1234-5678, +1 (404) 555-1212) and nothing else after the sign.
        static const QRegularExpression phone(QStringLiteral("^[+-] ?[0-9][0-9 ()\\-.]*$"));
        return !phone.match(v).hasMatch();
    }
    return QStringView(u"=@\t\r").contains(c);
}

QStringList asText(QStringList values)
{
    for (QString& v : values)
        if (runsAsFormula(v))
            v.prepend(QLatin1Char('\''));
    return values;
}

bool forSpreadsheets(Kind k)
{
    return k == Google || k == Outlook || k == Nenga;
}

// What asText() did, undone as a file comes back in.
void asTyped(QStringList& row)
{
    for (QString& v : row)
        if (v.size() > 1 && v.front() == QLatin1Char('\'') && runsAsFormula(v.mid(1)))
            v.remove(0, 1);
}

} // namespace

ReadResult read(QIODevice& in, const std::function<void(Contact&&)>& take, const QString& named)
{
    ReadResult r;
    TextCodec::FileEncoding encoding;
    encoding.force(named);
    encoding.skipBom(in);
    encoding.sample(in);
    Csv::Reader reader(in);
    QList<QByteArray> raw;
    QStringList row;
    int line = 0;
    Issue error;
    auto decoded = [&] {
        row.clear();
        for (QByteArray& f : raw) {
            if (const qsizetype nuls = f.count('\0')) {
                r.nulsDropped += int(nuls);
                f.replace(QByteArrayView("\0", 1), QByteArrayView());
            }
            row << encoding.decode(f);
        }
        return row;
    };
    Kind kind = Unknown;
    Columns cols;
    QStringList headerRow;
    const int year = season();
    bool header = true;
    while (reader.next(&raw, &line, &error)) {
        decoded();
        if (header) {
            header = false;
            kind = detect(row);
            r.format = nameOf(kind);
            if (kind == Unknown) {
                r.fatal = true;
                r.note({0,
                        line,
                        {},
                        Issue::Error,
                        QStringLiteral("%1 行目の見出し（%2）から、どの形式の CSV か分かりませんでした。"
                                       "どの列も読まずに終えます。")
                            .arg(line)
                            .arg(QStringList(row.mid(0, 12)).join(QStringLiteral("、")) +
                                 (row.size() > 12 ? QStringLiteral("…") : QString()))});
                break;
            }
            for (int i = 0; i < row.size(); ++i) {
                const QString k = key(row[i]);
                cols.at.insert(kind == Outlook ? outlookAliases().value(k, k) : k, i);
            }
            headerRow = row;
            continue;
        }
        if (forSpreadsheets(kind))
            asTyped(row);
        Contact c = kind == Ours       ? fromOurs(cols, row)
                    : kind == Google   ? fromGoogle(cols, row)
                    : isPostcard(kind) ? CsvPostcard::read(postcard(kind), cols.at, headerRow, row, year)
                                       : fromOutlook(cols, row);
        if (!isPostcard(kind))
            cols.rest(headerRow, row, c);
        // Our own rows are records even when blank (they have their identifier); another
        // program's empty row is nothing.
        if (kind == Ours || !c.isEmpty() || !c.extras.isEmpty()) {
            ++r.read;
            take(std::move(c));
        } else {
            ++r.empty;
        }
    }
    if (!error.message.isEmpty()) {
        r.fatal = true;
        r.issues.append(error);
    } else if (header) {
        r.fatal = true;
        r.issues.append({0, 0, {}, Issue::Error, QStringLiteral("ファイルが空です。")});
    }
    r.encoding = encoding.name();
    r.invalidText = encoding.invalid();
    return r;
}

QStringList header(Kind k)
{
    if (isPostcard(k))
        return CsvPostcard::header(postcard(k), season());
    return k == Ours ? ourHeader() + ourDetailHeader() : k == Google ? googleHeader() : outlookHeader();
}

QStringList row(Kind k, const Contact& c, qint64 id, Kana::Form readings, const Address::Splitter& split,
                QList<QPair<QString, int>>* leftOut)
{
    if (isPostcard(k)) {
        const QStringList out = CsvPostcard::row(postcard(k), c, readings, season(), split, leftOut);
        return forSpreadsheets(k) ? asText(out) : out;
    }
    const QString reading = Kana::convert(c[Contact::Reading], readings);
    const auto [family, given] = PersonName::split(c[Contact::Name], c.family, c.given);
    const auto [readFamily, readGiven] = splitName(reading);
    if (k == Ours) {
        QStringList out{QString::number(id)};
        for (int f = 0; f < Contact::FieldCount; ++f)
            out << (f == Contact::Reading ? reading : c.fields[f]);
        return out + ourDetailCells(c.details, c.marks);
    }
    QStringList keys;
    for (Contact::Field f : {Contact::Key1, Contact::Key2})
        if (!c[f].isEmpty())
            keys << c[f];
    if (k == Google) {
        QStringList out{given,
                        QString(),
                        family,
                        readGiven,
                        QString(),
                        readFamily,
                        keys.join(kMany),
                        c[Contact::Email].isEmpty() ? QString() : QStringLiteral("Home"),
                        c[Contact::Email]};
        const std::pair<Contact::Field, const char*> phones[] = {{Contact::HomeTel, "Home"},
                                                                 {Contact::Mobile, "Mobile"},
                                                                 {Contact::HomeFax, "Home Fax"},
                                                                 {Contact::WorkTel, "Work"}};
        for (const auto& [f, label] : phones)
            out << (c[f].isEmpty() ? QString() : QString::fromLatin1(label)) << c[f];
        const bool address = !c[Contact::Address].isEmpty() || !c[Contact::Postal].isEmpty();
        out << (address ? QStringLiteral("Home") : QString())
            << (c[Contact::Postal].isEmpty()
                    ? c[Contact::Address]
                    : QStringLiteral("〒") + c[Contact::Postal] + QLatin1Char(' ') + c[Contact::Address])
            << c[Contact::Address] << c[Contact::Postal];
        const Addressee::Details& d = c.details;
        out << d.company << Kana::convert(d.companyReading, readings == Kana::AsStored ? Kana::Katakana : readings)
            << d.title << d.departments.join(kMany) << QString();
        return asText(out);
    }
    const Addressee::Details& d = c.details;
    const bool atWork = d.companyAddress;
    return asText({given, family, readGiven, readFamily, atWork ? QString() : c[Contact::Address],
                   atWork ? QString() : c[Contact::Postal], c[Contact::HomeTel], c[Contact::Mobile],
                   c[Contact::HomeFax], c[Contact::WorkTel], c[Contact::Email], keys.join(QLatin1Char(';')), d.company,
                   Kana::convert(d.companyReading, readings == Kana::AsStored ? Kana::Katakana : readings),
                   d.departments.join(QLatin1Char(';')), d.title, atWork ? c[Contact::Address] : QString(),
                   atWork ? c[Contact::Postal] : QString(), QString()});
}

QStringList ourDetailCells(const Addressee::Details& d, const PrintMarks::Mark& m)
{
    QStringList members;
    for (const Addressee::Member& who : d.household)
        members << who.given + QLatin1Char(';') + who.family + QLatin1Char(';') + who.honorific +
                       (who.relation.isEmpty() ? QString() : QLatin1Char(';') + who.relation);
    const auto year = [](int y) { return y ? QString::number(y) : QString(); };
    return {d.company,
            d.companyReading,
            d.departments.join(QLatin1Char('\n')),
            d.title,
            d.companyAddress ? QStringLiteral("1") : QString(),
            members.join(QLatin1Char('\n')),
            m.honorific,
            year(m.sent),
            year(m.received),
            year(m.mourning)};
}

} // namespace CsvDialect
