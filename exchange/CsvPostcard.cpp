#include "exchange/CsvPostcard.h"

#include "exchange/Address.h"
#include "exchange/PersonName.h"

#include <QRegularExpression>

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
namespace CsvPostcard {

namespace {

const QStringList kAtena = {"姓",           "名",           "姓かな",       "名かな",
                            "姓名",         "姓名かな",     "ミドルネーム", "ミドルネームかな",
                            "敬称",         "ニックネーム", "旧姓",         "宛先",
                            "自宅〒",       "自宅住所1",    "自宅住所2",    "自宅住所3",
                            "自宅電話",     "自宅IM ID",    "自宅E-mail",   "自宅URL",
                            "自宅Social",   "会社〒",       "会社住所1",    "会社住所2",
                            "会社住所3",    "会社電話",     "会社IM ID",    "会社E-mail",
                            "会社URL",      "会社Social",   "その他〒",     "その他住所1",
                            "その他住所2",  "その他住所3",  "その他電話",   "その他IM ID",
                            "その他E-mail", "その他URL",    "その他Social", "会社名かな",
                            "会社名",       "部署名1",      "部署名2",      "役職名",
                            "連名",         "連名ふりがな", "連名敬称",     "連名誕生日",
                            "メモ1",        "メモ2",        "メモ3",        "メモ4",
                            "メモ5",        "備考1",        "備考2",        "備考3",
                            "誕生日",       "性別",         "血液型",       "趣味",
                            "性格"};

const QStringList kKansei = {"識別番号",
                             "氏名",
                             "フリガナ",
                             "生年月日",
                             "コールサイン",
                             "会員コード",
                             "敬称",
                             "年賀フラグ",
                             "暑中フラグ",
                             "クリスマスフラグ",
                             "喪中フラグ",
                             "連名",
                             "自宅郵便番号",
                             "自宅住所１",
                             "自宅住所２",
                             "自宅電話番号",
                             "自宅Ｆａｘ番号",
                             "個人携帯電話",
                             "個人メールアドレス",
                             "個人ホームページ",
                             "勤務先フリガナ",
                             "勤務先名",
                             "勤務先郵便番号",
                             "勤務先住所１",
                             "勤務先住所２",
                             "部署名",
                             "役職名",
                             "勤務先電話番号",
                             "勤務先Ｆａｘ番号",
                             "勤務先携帯電話番号",
                             "勤務先内線番号",
                             "勤務先メールアドレス",
                             "勤務先ホームページ",
                             "実家郵便番号",
                             "実家住所１",
                             "実家住所２",
                             "実家電話番号",
                             "実家Ｆａｘ番号",
                             "実家携帯電話番号",
                             "備考",
                             "登録年月日",
                             "更新年月日"};

// The fields each program has a column for as they are, both ways.
struct Plain {
    Contact::Field field;
    const char* column;
};
const Plain kAtenaPlain[] = {
    {Contact::HomeTel, "自宅電話"}, {Contact::WorkTel, "会社電話"}, {Contact::Mobile, "その他電話"},
    {Contact::Email, "自宅E-mail"}, {Contact::Key1, "メモ1"},       {Contact::Key2, "メモ2"},
    {Contact::HomeFax, "メモ4"},    {Contact::Extension, "メモ5"},  {Contact::Spare1, "備考1"},
    {Contact::Spare2, "備考2"},     {Contact::Spare3, "備考3"}};
const Plain kKanseiPlain[] = {{Contact::HomeTel, "自宅電話番号"},
                              {Contact::HomeFax, "自宅Ｆａｘ番号"},
                              {Contact::Mobile, "個人携帯電話"},
                              {Contact::Email, "個人メールアドレス"},
                              {Contact::WorkTel, "勤務先電話番号"},
                              {Contact::Extension, "勤務先内線番号"},
                              {Contact::Spare1, "備考"}};

const QStringList kDesignKit = {"氏名(姓)",
                                "氏名(名)",
                                "フリガナ(姓)",
                                "フリガナ(名)",
                                "リスト表示用氏名",
                                "リスト表示用フリガナ",
                                "郵便番号(自宅欄)",
                                "自宅住所(都道府県)",
                                "自宅住所(市区町村)",
                                "自宅住所(番地等)",
                                "自宅住所(建物名)",
                                "会社名(会社欄)",
                                "部署名(会社欄)",
                                "役職(会社欄)",
                                "郵便番号(会社欄)",
                                "会社住所(都道府県)",
                                "会社住所(市区町村)",
                                "会社住所(番地等)",
                                "会社住所(建物名)",
                                "敬称",
                                "連名1(姓:自宅欄)",
                                "連名1(名:自宅欄)",
                                "連名1(姓名:自宅欄)",
                                "連名1(敬称:自宅欄)",
                                "連名2(姓:自宅欄)",
                                "連名2(名:自宅欄)",
                                "連名2(姓名:自宅欄)",
                                "連名2(敬称:自宅欄)",
                                "連名3(姓:自宅欄)",
                                "連名3(名:自宅欄)",
                                "連名3(姓名:自宅欄)",
                                "連名3(敬称:自宅欄)",
                                "連名4(姓:会社欄)",
                                "連名4(名:会社欄)",
                                "連名4(姓名:会社欄)",
                                "連名4(敬称:会社欄)",
                                "連名5(姓:会社欄)",
                                "連名5(名:会社欄)",
                                "連名5(姓名:会社欄)",
                                "連名5(敬称:会社欄)",
                                "連名6(姓:会社欄)",
                                "連名6(名:会社欄)",
                                "連名6(姓名:会社欄)",
                                "連名6(敬称:会社欄)",
                                "カテゴリ",
                                "送受履歴",
                                "デザインキット住所ID"};

const QStringList& kitamura()
{
    static const QStringList h = [] {
        QStringList out;
        for (int i = 1; i <= 6; ++i)
            out << QStringLiteral("姓%1").arg(i) << QStringLiteral("名%1").arg(i) << QStringLiteral("敬称%1").arg(i);
        out << "〒番号"
            << "住所1"
            << "住所2"
            << "住所3"
            << "会社名"
            << "部署"
            << "役職"
            << "御中";
        return out;
    }();
    return h;
}

// Columns that say only how the other program shows or selects a row: nothing of the address.
const QStringList kQuiet = {"印刷", "宛先",   "識別番号",   "年賀フラグ", "暑中フラグ", "クリスマスフラグ",
                            "性別", "血液型", "登録年月日", "更新年月日", "姓名",       "姓名かな"};

const QRegularExpression& yearMark()
{
    static const QRegularExpression r(QStringLiteral("^(\\d{4})(送|受|喪中)$"));
    return r;
}

const QRegularExpression& prefecture()
{
    static const QRegularExpression r(QStringLiteral("^(東京都|北海道|(?:京都|大阪)府|.{2,3}県)"));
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
QStringList several(const QString& cell, bool keepEmpty = false)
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

class Reader {
public:
    Reader(const QHash<QString, int>& at, const QStringList& header, const QStringList& row)
        : m_at(at), m_header(header), m_row(row)
    {
    }
    // The value of a column, which is then the contact's, not one to name as unmapped.
    QString take(const QString& name)
    {
        const int i = m_at.value(key(name), -1);
        if (i < 0)
            return {};
        m_taken.insert(i);
        return m_row.value(i).trimmed();
    }
    void put(Contact& c, Contact::Field f, const QString& name)
    {
        const QString v = take(name);
        if (v.isEmpty())
            return;
        if (c[f].isEmpty())
            c[f] = v;
        else
            c.extras.append({m_header.value(m_at.value(key(name))), v});
    }
    // Year columns (2026送…) into the marks, the latest year of each.
    void marks(Contact& c)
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
    // Whatever else the row held, under its column's name.
    void rest(Contact& c)
    {
        for (int i = 0; i < m_row.size() && i < m_header.size(); ++i) {
            if (m_taken.contains(i) || m_row[i].trimmed().isEmpty())
                continue;
            if (kQuiet.contains(m_header[i].trimmed()))
                continue;
            c.extras.append({m_header[i].trimmed(), m_row[i].trimmed()});
        }
    }

private:
    const QHash<QString, int>& m_at;
    const QStringList& m_header;
    const QStringList& m_row;
    QSet<int> m_taken;
};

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

Contact fromAtena(Reader& r)
{
    Contact c;
    name(c, r.take("姓"), r.take("名"));
    c[Contact::Reading] = reading(r.take("姓かな"), r.take("名かな"));
    c.marks.honorific = r.take("敬称");
    const bool atCompany = r.take("宛先") == QStringLiteral("会社");
    const QString home = Address::join({{}, {}, r.take("自宅住所1"), r.take("自宅住所2")}) + r.take("自宅住所3");
    const QString work = Address::join({{}, {}, r.take("会社住所1"), r.take("会社住所2")}) + r.take("会社住所3");
    const QString homePostal = r.take("自宅〒"), workPostal = r.take("会社〒");
    c.details.companyAddress = atCompany || (home.isEmpty() && !work.isEmpty());
    c[Contact::Postal] = c.details.companyAddress ? workPostal : homePostal;
    c[Contact::Address] = c.details.companyAddress ? work : home;
    if (const QString other = c.details.companyAddress ? home : work; !other.isEmpty())
        c.extras.append({c.details.companyAddress ? QStringLiteral("自宅住所") : QStringLiteral("会社住所"),
                         ((c.details.companyAddress ? homePostal : workPostal) + QLatin1Char(' ') + other).trimmed()});
    for (const Plain& p : kAtenaPlain)
        r.put(c, p.field, p.column);
    r.put(c, Contact::Email, "会社E-mail");
    c.details.companyReading = Kana::toHalfWidth(r.take("会社名かな"));
    c.details.company = r.take("会社名");
    for (const char* d : {"部署名1", "部署名2"})
        if (const QString v = r.take(d); !v.isEmpty())
            c.details.departments << v;
    c.details.title = r.take("役職名");
    household(c, several(r.take("連名")), several(r.take("連名敬称"), true));
    r.take("連名ふりがな");
    return c;
}

Contact fromKansei(Reader& r, int season)
{
    Contact c;
    c[Contact::Name] = r.take("氏名");
    const auto [family, given] = PersonName::split(c[Contact::Name]);
    if (!given.isEmpty()) {
        c.family = family;
        c.given = given;
    }
    c[Contact::Reading] = Kana::toHalfWidth(r.take("フリガナ"));
    c.marks.honorific = r.take("敬称");
    if (set(r.take("喪中フラグ")))
        c.marks.mourning = season;
    const QString home = Address::join({{}, {}, r.take("自宅住所１"), r.take("自宅住所２")});
    const QString work = Address::join({{}, {}, r.take("勤務先住所１"), r.take("勤務先住所２")});
    const QString homePostal = r.take("自宅郵便番号"), workPostal = r.take("勤務先郵便番号");
    c.details.companyAddress = home.isEmpty() && !work.isEmpty();
    c[Contact::Postal] = c.details.companyAddress ? workPostal : homePostal;
    c[Contact::Address] = c.details.companyAddress ? work : home;
    if (!c.details.companyAddress && !work.isEmpty())
        c.extras.append({QStringLiteral("勤務先住所"), (workPostal + QLatin1Char(' ') + work).trimmed()});
    for (const Plain& p : kKanseiPlain)
        r.put(c, p.field, p.column);
    r.put(c, Contact::Email, "勤務先メールアドレス");
    c.details.companyReading = Kana::toHalfWidth(r.take("勤務先フリガナ"));
    c.details.company = r.take("勤務先名");
    c.details.departments = several(r.take("部署名")).mid(0, Addressee::kMaxDepartments);
    c.details.title = r.take("役職名");
    household(c, several(r.take("連名")), {});
    return c;
}

// A year history as はがきデザインキット keeps it: 2015送:2015受:2016送…
void history(Contact& c, const QString& cell)
{
    for (const QString& token : cell.split(QRegularExpression(QStringLiteral("[:：、,\\s]+")), Qt::SkipEmptyParts)) {
        const auto m = yearMark().match(key(token));
        if (!m.hasMatch())
            continue;
        markYear(c, m);
    }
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

Contact fromDesignKit(Reader& r)
{
    Contact c;
    name(c, r.take("氏名(姓)"), r.take("氏名(名)"));
    c[Contact::Reading] = reading(r.take("フリガナ(姓)"), r.take("フリガナ(名)"));
    c.marks.honorific = r.take("敬称");
    const QString home = Address::join({r.take("自宅住所(都道府県)"), r.take("自宅住所(市区町村)"),
                                        r.take("自宅住所(番地等)"), r.take("自宅住所(建物名)")});
    const QString work = Address::join({r.take("会社住所(都道府県)"), r.take("会社住所(市区町村)"),
                                        r.take("会社住所(番地等)"), r.take("会社住所(建物名)")});
    const QString homePostal = r.take("郵便番号(自宅欄)"), workPostal = r.take("郵便番号(会社欄)");
    c.details.company = r.take("会社名(会社欄)");
    c.details.departments = several(r.take("部署名(会社欄)")).mid(0, Addressee::kMaxDepartments);
    c.details.title = r.take("役職(会社欄)");
    c.details.companyAddress = home.isEmpty() && !work.isEmpty();
    c[Contact::Postal] = c.details.companyAddress ? workPostal : homePostal;
    c[Contact::Address] = c.details.companyAddress ? work : home;
    if (!c.details.companyAddress && !work.isEmpty())
        c.extras.append({QStringLiteral("会社住所"), (workPostal + QLatin1Char(' ') + work).trimmed()});
    // Three members for the home's card, three for the company's: those of the card printed.
    for (int i = 1; i <= 6; ++i) {
        const QString side = i <= 3 ? QStringLiteral("自宅欄") : QStringLiteral("会社欄");
        const auto column = [&](const char* part) {
            return r.take(QStringLiteral("連名%1(%2:%3)").arg(i).arg(QString::fromUtf8(part), side));
        };
        const QString family = column("姓"), given = column("名"), whole = column("姓名"), honorific = column("敬称");
        if ((i <= 3) != c.details.companyAddress)
            member(c, family, given, whole, honorific);
    }
    r.put(c, Contact::Key1, "カテゴリ");
    history(c, r.take("送受履歴"));
    return c;
}

Contact fromKitamura(Reader& r)
{
    Contact c;
    name(c, r.take("姓1"), r.take("名1"));
    c.marks.honorific = r.take("敬称1");
    for (int i = 2; i <= 6; ++i)
        member(c, r.take(QStringLiteral("姓%1").arg(i)), r.take(QStringLiteral("名%1").arg(i)), {},
               r.take(QStringLiteral("敬称%1").arg(i)));
    c[Contact::Postal] = r.take("〒番号");
    c[Contact::Address] = Address::join({{}, {}, r.take("住所1"), r.take("住所2")}) + r.take("住所3");
    c.details.company = r.take("会社名");
    c.details.departments = several(r.take("部署")).mid(0, Addressee::kMaxDepartments);
    c.details.title = r.take("役職");
    c.details.companyAddress = !c.details.company.isEmpty();
    if (set(r.take("御中")))
        c.marks.honorific = QStringLiteral("御中");
    return c;
}

Contact fromNenga(Reader& r)
{
    Contact c;
    name(c, r.take("姓"), r.take("名"));
    c[Contact::Reading] = reading(r.take("姓かな"), r.take("名かな"));
    c.marks.honorific = r.take("敬称");
    c[Contact::Postal] = r.take("郵便番号");
    const QString street = Address::join({{}, {}, r.take("住所1"), r.take("住所2")});
    c[Contact::Address] =
        street.isEmpty() ? Address::join({r.take("都道府県"), r.take("市区町村"), r.take("番地"), r.take("建物名等")})
                         : street;
    QStringList members = several(r.take("連名"));
    QStringList honorifics;
    for (int i = 1; i <= 3; ++i) {
        members << r.take(QStringLiteral("連名%1").arg(i));
        honorifics << r.take(QStringLiteral("連名%1敬称").arg(i));
    }
    household(c, members, several(r.take("連名敬称"), true) + honorifics);
    c.details.company = r.take("会社名");
    c.details.departments = several(r.take("部署名")).mid(0, Addressee::kMaxDepartments);
    c.details.title = r.take("役職");
    c.details.companyAddress = !c.details.company.isEmpty() && set(r.take("会社宛"));
    return c;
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

bool detect(const QSet<QString>& keys, Kind* kind)
{
    auto has = [&](const char* name) { return keys.contains(key(QString::fromUtf8(name))); };
    if (has("宛先") && (has("自宅〒") || has("会社〒") || has("連名敬称"))) {
        *kind = Atena;
        return true;
    }
    if (has("喪中フラグ") || (has("自宅郵便番号") && has("勤務先名"))) {
        *kind = Kansei;
        return true;
    }
    if (has("デザインキット住所ID") || has("リスト表示用氏名") || has("連名1(姓:自宅欄)")) {
        *kind = DesignKit;
        return true;
    }
    if (has("姓1") && has("敬称1") && (has("〒番号") || has("御中"))) {
        *kind = Kitamura;
        return true;
    }
    if (has("姓") && (has("連名1") || has("連名") || has("建物名等")) && (has("郵便番号") || has("住所1"))) {
        *kind = Nenga;
        return true;
    }
    return false;
}

QString nameOf(Kind k)
{
    switch (k) {
    case Atena:
        return QStringLiteral("宛名職人 CSV");
    case Kansei:
        return QStringLiteral("完成はがき CSV");
    case Nenga:
        return QStringLiteral("年賀状宛名 CSV（印刷・連名・送受・喪中）");
    case DesignKit:
        return QStringLiteral("はがきデザインキット CSV");
    case Kitamura:
        return QStringLiteral("カメラのキタムラ 宛名印刷 CSV");
    }
    return {};
}

Contact read(Kind k, const QHash<QString, int>& at, const QStringList& header, const QStringList& row, int season)
{
    Reader r(at, header, row);
    Contact c = k == Atena       ? fromAtena(r)
                : k == Kansei    ? fromKansei(r, season)
                : k == DesignKit ? fromDesignKit(r)
                : k == Kitamura  ? fromKitamura(r)
                                 : fromNenga(r);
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
    if (k == Atena)
        return kAtena;
    if (k == Kansei)
        return kKansei;
    if (k == DesignKit)
        return kDesignKit;
    if (k == Kitamura)
        return kitamura();
    QStringList h = {"印刷",      "姓",       "名",        "姓かな",   "名かな", "敬称",      "郵便番号",
                     "都道府県",  "市区町村", "番地",      "建物名等", "連名1",  "連名1敬称", "連名2",
                     "連名2敬称", "連名3",    "連名3敬称", "会社名",   "部署名", "役職",      "会社宛"};
    for (int year : {season - 2, season - 1, season})
        for (const char* kind : {"送", "受", "喪中"})
            h << QString::number(year) + QString::fromUtf8(kind);
    return h;
}

QStringList row(Kind k, const Contact& c, Kana::Form readings, int season)
{
    const Addressee::Details& d = c.details;
    // The company's own record has no person to name.
    const auto [family, given] = d.companyAlone(c[Contact::Name])
                                     ? std::pair<QString, QString>()
                                     : PersonName::split(c[Contact::Name], c.family, c.given);
    QString read =
        Kana::convert(c[Contact::Reading], k == Atena && readings == Kana::AsStored ? Kana::Hiragana : readings);
    QString readFamily = read, readGiven;
    if (const qsizetype space = read.indexOf(QRegularExpression(QStringLiteral("[ \\x{3000}]"))); space >= 0) {
        readFamily = read.left(space);
        readGiven = read.mid(space + 1);
    }
    QStringList members, honorifics;
    for (const Addressee::Member& m : d.household) {
        members << m.written();
        honorifics << m.honorific;
    }
    const QString address = c[Contact::Address];
    const qsizetype space = address.indexOf(QRegularExpression(QStringLiteral("[ \\x{3000}]")));
    const QString street = space < 0 ? address : address.left(space);
    const QString building = space < 0 ? QString() : address.mid(space + 1);
    if (k == Atena) {
        QStringList out(kAtena.size());
        auto at = [&](const QString& name) -> QString& { return cell(out, kAtena, name); };
        at("姓") = family;
        at("名") = given;
        at("姓かな") = readFamily;
        at("名かな") = readGiven;
        at("姓名") = c[Contact::Name];
        at("姓名かな") = read;
        at("敬称") = c.marks.honorific;
        at("宛先") = d.companyAddress ? QStringLiteral("会社") : QStringLiteral("自宅");
        const QString side = d.companyAddress ? QStringLiteral("会社") : QStringLiteral("自宅");
        at(side + QStringLiteral("〒")) = c[Contact::Postal];
        at(side + QStringLiteral("住所1")) = street;
        at(side + QStringLiteral("住所2")) = building;
        for (const Plain& p : kAtenaPlain)
            at(p.column) = c[p.field];
        at("会社名かな") = Kana::convert(d.companyReading, readings == Kana::AsStored ? Kana::Hiragana : readings);
        at("会社名") = d.company;
        at("部署名1") = d.departments.value(0);
        at("部署名2") = d.departments.value(1);
        at("役職名") = d.title;
        at("連名") = members.join(QLatin1Char('\n'));
        at("連名敬称") =
            std::any_of(honorifics.begin(), honorifics.end(), [](const QString& h) { return !h.isEmpty(); })
                ? honorifics.join(QLatin1Char('\n'))
                : QString();
        return out;
    }
    if (k == Kansei) {
        QStringList out(kKansei.size());
        auto at = [&](const QString& name) -> QString& { return cell(out, kKansei, name); };
        at("氏名") = d.companyAlone(c[Contact::Name]) ? QString() : c[Contact::Name];
        at("フリガナ") = read;
        at("敬称") = c.marks.honorific;
        at("年賀フラグ") = c.marks.mourning == season ? QStringLiteral("0") : QStringLiteral("1");
        at("喪中フラグ") = c.marks.mourning == season ? QStringLiteral("1") : QStringLiteral("0");
        at("連名") = members.join(QStringLiteral("、"));
        const QString side = d.companyAddress ? QStringLiteral("勤務先") : QStringLiteral("自宅");
        at(side + QStringLiteral("郵便番号")) = c[Contact::Postal];
        at(side + QStringLiteral("住所１")) = street;
        at(side + QStringLiteral("住所２")) = building;
        for (const Plain& p : kKanseiPlain)
            at(p.column) = c[p.field];
        at("勤務先フリガナ") = Kana::convert(d.companyReading, readings);
        at("勤務先名") = d.company;
        at("部署名") = departments(d);
        at("役職名") = d.title;
        return out;
    }
    const auto pref = prefecture().match(street);
    if (k == DesignKit) {
        QStringList out(kDesignKit.size());
        auto at = [&](const QString& name) -> QString& { return cell(out, kDesignKit, name); };
        at("氏名(姓)") = family;
        at("氏名(名)") = given;
        at("フリガナ(姓)") = readFamily;
        at("フリガナ(名)") = readGiven;
        at("リスト表示用氏名") = c[Contact::Name];
        at("リスト表示用フリガナ") = read;
        const QString side = d.companyAddress ? QStringLiteral("会社") : QStringLiteral("自宅");
        at(QStringLiteral("郵便番号(%1欄)").arg(side)) = c[Contact::Postal];
        at(side + QStringLiteral("住所(都道府県)")) = pref.hasMatch() ? pref.captured(1) : QString();
        at(side + QStringLiteral("住所(番地等)")) = pref.hasMatch() ? street.mid(pref.capturedLength(1)) : street;
        at(side + QStringLiteral("住所(建物名)")) = building;
        at("会社名(会社欄)") = d.company;
        at("部署名(会社欄)") = departments(d);
        at("役職(会社欄)") = d.title;
        at("敬称") = c.marks.honorific;
        const QString memberSide = d.companyAddress ? QStringLiteral("会社欄") : QStringLiteral("自宅欄");
        for (int i = 0; i < 3 && i < d.household.size(); ++i) {
            const Addressee::Member& m = d.household[i];
            const int n = i + 1 + (d.companyAddress ? 3 : 0);
            at(QStringLiteral("連名%1(姓:%2)").arg(n).arg(memberSide)) = m.family;
            at(QStringLiteral("連名%1(名:%2)").arg(n).arg(memberSide)) = m.given;
            at(QStringLiteral("連名%1(敬称:%2)").arg(n).arg(memberSide)) = m.honorific;
        }
        at("カテゴリ") = c[Contact::Key1];
        QStringList marks;
        for (const auto& [year, kind] :
             {std::pair{c.marks.sent, "送"}, std::pair{c.marks.received, "受"}, std::pair{c.marks.mourning, "喪中"}})
            if (year)
                marks << QString::number(year) + QString::fromUtf8(kind);
        at("送受履歴") = marks.join(QLatin1Char(':'));
        return out;
    }
    if (k == Kitamura) {
        QStringList out(kitamura().size());
        auto at = [&](const QString& name) -> QString& { return cell(out, kitamura(), name); };
        at("姓1") = family;
        at("名1") = given;
        at("敬称1") = c.marks.honorific;
        for (int i = 0; i < 5 && i < d.household.size(); ++i) {
            at(QStringLiteral("姓%1").arg(i + 2)) = d.household[i].family;
            at(QStringLiteral("名%1").arg(i + 2)) = d.household[i].given;
            at(QStringLiteral("敬称%1").arg(i + 2)) = d.household[i].honorific;
        }
        at("〒番号") = c[Contact::Postal];
        at("住所1") = street;
        at("住所2") = building;
        if (d.companyAddress) {
            at("会社名") = d.company;
            at("部署") = departments(d);
            at("役職") = d.title;
        }
        at("御中") = c.marks.honorific == QStringLiteral("御中") ? QStringLiteral("1") : QString();
        return out;
    }
    QStringList out = {c.marks.mourning == season ? QString() : QStringLiteral("o"),
                       family,
                       given,
                       readFamily,
                       readGiven,
                       c.marks.honorific,
                       c[Contact::Postal],
                       pref.hasMatch() ? pref.captured(1) : QString(),
                       QString(),
                       pref.hasMatch() ? street.mid(pref.capturedLength(1)) : street,
                       building};
    for (int i = 0; i < 3; ++i)
        out << members.value(i) << honorifics.value(i);
    out << d.company << departments(d) << d.title << (d.companyAddress ? QStringLiteral("o") : QString());
    const auto mark = [](int kept, int year) { return kept == year ? QStringLiteral("○") : QString(); };
    for (int year : {season - 2, season - 1, season})
        out << mark(c.marks.sent, year) << mark(c.marks.received, year) << mark(c.marks.mourning, year);
    return out;
}

} // namespace CsvPostcard
