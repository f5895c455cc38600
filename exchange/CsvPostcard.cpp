#include "exchange/CsvPostcard.h"

#include "exchange/CsvPostcardFormat.h"
#include "exchange/PersonName.h"
#include "model/Corporate.h"

// Where the columns come from (public descriptions; the programs themselves were not used):
// 宛名職人's export as a public converter writes it (github.com/AsoKamo3/google2atena,
// OUT_COLUMNS); 完成はがき II's export as a public converter of it reads it (its KF2ATE_MAP,
// found with GitHub's code search); the spreadsheet lists of the web tools nenga-atena
// (github.com/inaniwaudon/nenga-atena: 印刷, 姓, 名, 郵便番号, 都道府県, 市区町村, 番地, 建物名等,
// 連名1-3) and atena_printer (姓, 名, 連名, 敬称, 郵便番号, 住所1, 住所2, 2026送, 2026受, 2026喪中);
// はがきデザインキット's export as github.com/goldias/addresslist2hagaki's sample_addresslist.csv
// has it (MIT; kept in the tests' data); カメラのキタムラ's 宛名印刷 list as a public converter to it
// writes it (gist.github.com/ncaq/25befaf282cde69f798b9820a2f279aa: 姓1,名1,敬称1 … 姓6,名6,敬称6,
// 〒番号, 住所1-3, 会社名, 部署, 役職, 御中).
// Each program's own columns, reading and writing are in a file of its own (CsvAtena.cpp,
// CsvKansei.cpp, CsvDesignKit.cpp, CsvKitamura.cpp, CsvNenga.cpp).
namespace CsvPostcard {

namespace {

// The programs, in the order their headers are told apart: the first whose columns a header has.
const Format* const* formats()
{
    // The generic list last: the programs' own lists have columns of the same names.
    static const Format* const all[] = {&atena(), &kansei(), &designKit(), &kitamura(), &nenga(), &service(), nullptr};
    return all;
}

const Format* formatOf(Kind k)
{
    for (const Format* const* f = formats(); *f; ++f)
        if ((*f)->kind == k)
            return *f;
    return nullptr;
}

// Columns that say only how the other program shows or selects a row: nothing of the address.
const QStringList kQuiet = {"印刷", "宛先",   "識別番号",   "年賀フラグ", "暑中フラグ", "クリスマスフラグ",
                            "性別", "血液型", "登録年月日", "更新年月日", "姓名",       "姓名かな"};


} // namespace

QString key(QString s)
{
    s = s.normalized(QString::NormalizationForm_KC).toLower();
    s.removeIf([](QChar c) {
        return c.isSpace() || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QChar(0xFF08) ||
               c == QChar(0xFF09) || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('_');
    });
    return s;
}

const QRegularExpression& yearMark()
{
    static const QRegularExpression r(QStringLiteral("^(\\d{4})(送|受|喪中)$"));
    return r;
}

// A year's mark (2026送, 2026受, 2026喪中) into the contact's marks, the latest year of each kind.
void markYear(Contact& c, const QRegularExpressionMatch& m)
{
    const int year = m.captured(1).toInt();
    int& mark = m.captured(2) == QStringLiteral("送")   ? c.marks.sent
                : m.captured(2) == QStringLiteral("受") ? c.marks.received
                                                        : c.marks.mourning;
    mark = std::max(mark, year);
}

// A flag cell: ○, o, 1, ✓ and the like are set; empty, 0 and × are not.
bool set(const QString& v)
{
    const QString t = v.trimmed();
    return !t.isEmpty() && t != QLatin1String("0") && t != QStringLiteral("×") &&
           t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

// Several names in one cell, as the programs write them: one a line, or after 、 or a comma.
QStringList several(const QString& cell, bool keepEmpty)
{
    static const QRegularExpression separators(QStringLiteral("\\r\\n|[\\n\\r、，,]"));
    QStringList out;
    if (cell.trimmed().isEmpty())
        return out;
    for (const QString& part : cell.split(separators))
        if (keepEmpty || !part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

QString Reader::take(const QString& name)
{
    const int i = m_at.value(key(name), -1);
    if (i < 0)
        return {};
    m_taken.insert(i);
    return m_row.value(i).trimmed();
}

void Reader::put(Contact& c, Contact::Field f, const QString& name)
{
    const QString v = take(name);
    if (v.isEmpty())
        return;
    if (c[f].isEmpty())
        c[f] = v;
    else
        c.extras.append({m_header.value(m_at.value(key(name))), v});
}

void Reader::marks(Contact& c)
{
    for (int i = 0; i < m_header.size(); ++i) {
        const auto m = yearMark().match(key(m_header[i]));
        if (!m.hasMatch())
            continue;
        m_taken.insert(i);
        if (!set(m_row.value(i)))
            continue;
        markYear(c, m);
    }
}

void Reader::rest(Contact& c)
{
    for (int i = 0; i < m_row.size() && i < m_header.size(); ++i) {
        if (m_taken.contains(i) || m_row[i].trimmed().isEmpty())
            continue;
        if (kQuiet.contains(m_header[i].trimmed()))
            continue;
        c.extras.append({m_header[i].trimmed(), m_row[i].trimmed()});
    }
}

void household(Contact& c, const QStringList& names, const QStringList& honorifics)
{
    const QString ownFamily = c.family.isEmpty() ? PersonName::split(c[Contact::Name]).first : c.family;
    int at = 0;
    for (const QString& who : names) {
        if (!who.isEmpty()) {
            const auto [family, given] = PersonName::member(who, ownFamily);
            c.details.household << Addressee::Member{given, family, honorifics.value(at)};
        }
        ++at;
    }
}

void name(Contact& c, const QString& family, const QString& given)
{
    c.family = family;
    c.given = given;
    c[Contact::Name] = PersonName::join(family, given);
}

QString reading(const QString& family, const QString& given)
{
    if (family.isEmpty() || given.isEmpty())
        return Kana::toHalfWidth(family + given);
    return Kana::toHalfWidth(family + QLatin1Char(' ') + given);
}

QString departments(const Addressee::Details& d)
{
    return d.departments.join(QLatin1Char('\n'));
}

// A member in the columns of one who shares the card: family and given names apart, or whole.
void member(Contact& c, const QString& family, const QString& given, const QString& whole, const QString& honorific)
{
    const QString ownFamily = c.family.isEmpty() ? PersonName::split(c[Contact::Name]).first : c.family;
    if (given.isEmpty() && family.isEmpty() && whole.isEmpty())
        return;
    if (!given.isEmpty()) {
        c.details.household << Addressee::Member{given, family == ownFamily ? QString() : family, honorific};
        return;
    }
    const auto [f, g] = PersonName::member(whole.isEmpty() ? family : whole, ownFamily);
    c.details.household << Addressee::Member{g, f, honorific};
}

// A row's cell under a column of the format's header; a name not among them is a mistake of
// ours, caught by the tests, and never written past the row.
QString& cell(QStringList& row, const QStringList& header, const QString& name)
{
    const qsizetype i = header.indexOf(name);
    Q_ASSERT_X(i >= 0, "CsvPostcard", qPrintable(name));
    static thread_local QString none;
    none.clear();
    return i < 0 ? none : row[i];
}

void leaveFields(const Contact& c, const Written& w, std::initializer_list<Contact::Field> fields)
{
    for (Contact::Field f : fields)
        if (!c[f].isEmpty())
            w.leave(Contact::fieldName(f));
}

void leaveMembers(const Contact& c, const Written& w, int room)
{
    w.leave(QStringLiteral("%1 人目からの連名").arg(room + 1), int(c.details.household.size()) - room);
}

bool detect(const QSet<QString>& keys, Kind* kind)
{
    const auto has = [&](const char* name) { return keys.contains(key(QString::fromUtf8(name))); };
    for (const Format* const* f = formats(); *f; ++f)
        if ((*f)->detects(has)) {
            *kind = (*f)->kind;
            return true;
        }
    return false;
}

QString nameOf(Kind k)
{
    const Format* f = formatOf(k);
    return f ? QString::fromUtf8(f->name) : QString();
}

Contact read(Kind k, const QHash<QString, int>& at, const QStringList& header, const QStringList& row, int season)
{
    const Format* f = formatOf(k);
    if (!f)
        return {};
    Reader r(at, header, row);
    Contact c = f->read(r, season);
    if (!PersonName::fits(c[Contact::Name], c.family, c.given))
        c.family = c.given = QString();
    // A row with a company and no person is the company's own: the book shows it by its name.
    if (c[Contact::Name].isEmpty() && !c.details.company.isEmpty()) {
        c[Contact::Name] = c.details.company;
        c.details.companyAddress = true;
    }
    r.marks(c);
    r.rest(c);
    return c;
}

QStringList header(Kind k, int season)
{
    const Format* f = formatOf(k);
    return f && f->header ? f->header(season) : QStringList();
}

QStringList row(Kind k, const Contact& c, Kana::Form readings, int season, const Address::Splitter& split,
                QList<QPair<QString, int>>* leftOut)
{
    const Format* f = formatOf(k);
    if (!f || !f->row)
        return {};
    Written w;
    w.leftOut = leftOut;
    const Addressee::Details& d = c.details;
    // The company's own record has no person to name.
    std::tie(w.family, w.given) = d.companyAlone(c[Contact::Name])
                                      ? std::pair<QString, QString>()
                                      : PersonName::split(c[Contact::Name], c.family, c.given);
    w.readings = readings;
    w.read = Kana::convert(c[Contact::Reading],
                           f->hiraganaReadings && readings == Kana::AsStored ? Kana::Hiragana : readings);
    w.readFamily = w.read;
    if (const qsizetype space = w.read.indexOf(QRegularExpression(QStringLiteral("[ \\x{3000}]"))); space >= 0) {
        w.readFamily = w.read.left(space);
        w.readGiven = w.read.mid(space + 1);
    }
    for (const Addressee::Member& m : d.household) {
        // A Latin member as a Latin name is written, given name first (Jenny Curran): read back,
        // its last word is the family name again.
        w.members << (m.family.isEmpty() ? m.given : PersonName::join(m.family, m.given));
        w.honorifics << m.honorific;
    }
    const QString address = c[Contact::Address];
    const qsizetype space = address.indexOf(QRegularExpression(QStringLiteral("[ \\x{3000}]")));
    w.street = space < 0 ? address : address.left(space);
    w.building = space < 0 ? QString() : address.mid(space + 1);
    w.parts = Address::split(address, split);
    const bool companyAlone = d.companyAlone(c[Contact::Name]) || PrintMarks::looksCorporate(c[Contact::Name]);
    w.honorific = !c.marks.honorific.isEmpty() ? c.marks.honorific
                  : companyAlone              ? QStringLiteral("御中")
                                              : QStringLiteral("様");
    for (const QString& h : w.honorifics)
        w.memberHonorifics << (h.isEmpty() ? w.honorific : h);
    QString digits = c[Contact::Postal].normalized(QString::NormalizationForm_KC);
    digits.remove(QLatin1Char('-'));
    static const QRegularExpression seven(QStringLiteral("^[0-9]{7}$"));
    w.postal = seven.match(digits).hasMatch() ? digits : c[Contact::Postal];
    return f->row(c, w, season);
}

} // namespace CsvPostcard
