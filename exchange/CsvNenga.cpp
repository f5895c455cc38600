// The list of the web tools that print 宛名 from a spreadsheet (印刷, 姓, 名, 連名1…, with 2026送 /
// 2026受 / 2026喪中 columns for the marks).
#include "exchange/CsvPostcardFormat.h"

#include "exchange/Address.h"
#include "exchange/PersonName.h"

namespace CsvPostcard {

namespace {

// 21 fixed columns, then three for each of three years: season 2026 gives 2024送, 2024受, 2024喪中 and
// so on to 2026喪中. row() fills its cells by position, so a change of order or number here must be
// made there too.
QStringList header(int season)
{
    QStringList h = {"印刷",      "姓",       "名",        "姓かな",   "名かな", "敬称",      "郵便番号",
                     "都道府県",  "市区町村", "番地",      "建物名等", "連名1",  "連名1敬称", "連名2",
                     "連名2敬称", "連名3",    "連名3敬称", "会社名",   "部署名", "役職",      "会社宛"};
    for (int year : {season - 2, season - 1, season})
        for (const char* kind : {"送", "受", "喪中"})
            h << QString::number(year) + QString::fromUtf8(kind);
    return h;
}

// The year columns aren't touched here: CsvPostcard::read() calls Reader::marks() afterwards,
// which finds them by their pattern, whatever the year.
Contact fromNenga(Reader& r, int)
{
    Contact c;
    name(c, r.take("姓"), r.take("名"));
    c[Contact::Reading] = reading(r.take("姓かな"), r.take("名かな"));
    c.marks.honorific = r.take("敬称");
    c[Contact::Postal] = r.take("郵便番号");
    const QString street = Address::join({{}, {}, r.take("住所1"), r.take("住所2")});
    // Two layouts are understood, and 住所1 and 住所2 win. The four separate columns are then not
    // taken, so any text in them is kept as extras.
    c[Contact::Address] =
        street.isEmpty() ? Address::join({r.take("都道府県"), r.take("市区町村"), r.take("番地"), r.take("建物名等")})
                         : street;
    QStringList members = several(r.take("連名"));
    QStringList honorifics;
    for (int i = 1; i <= 3; ++i) {
        // Empty cells are added too, because household() pairs names and honorifics by position:
        // with only 連名2 filled, it still gets 連名2敬称.
        members << r.take(QStringLiteral("連名%1").arg(i));
        honorifics << r.take(QStringLiteral("連名%1敬称").arg(i));
    }
    // `true` keeps empty honorifics in their place: 花子、太郎 with 、くん gives くん to 太郎; dropping the
    // blank would give it to 花子.
    household(c, members, several(r.take("連名敬称"), true) + honorifics);
    c.details.company = r.take("会社名");
    c.details.departments = several(r.take("部署名")).mid(0, Addressee::kMaxDepartments);
    c.details.title = r.take("役職");
    // A company alone doesn't make it a card to the company; 会社宛 must be set as well.
    c.details.companyAddress = !c.details.company.isEmpty() && set(r.take("会社宛"));
    return c;
}

QStringList row(const Contact& c, const Written& w, int season)
{
    const Addressee::Details& d = c.details;
    const auto& family = w.family;
    const auto& given = w.given;
    const auto& readFamily = w.readFamily;
    const auto& readGiven = w.readGiven;
    const auto& members = w.members;
    // Positional, in header()'s order. 印刷 is left blank for a contact in mourning this season, so
    // the row isn't selected for printing.
    QStringList out = {c.marks.mourning == season ? QString() : QStringLiteral("o"),
                       family,
                       given,
                       readFamily,
                       readGiven,
                       w.honorific,
                       w.postal,
                       w.parts.region,
                       w.parts.locality,
                       w.parts.street,
                       w.parts.extended};
    // value() gives an empty string past the end, so there are six cells even with no household
    // and the later columns don't shift.
    for (int i = 0; i < 3; ++i)
        out << members.value(i) << w.memberHonorifics.value(i);
    leaveMembers(c, w, 3);
    leaveFields(c, w, {Contact::Email, Contact::HomeTel, Contact::Mobile, Contact::HomeFax, Contact::WorkTel,
                       Contact::Extension, Contact::Spare1, Contact::Spare2, Contact::Spare3, Contact::Key1,
                       Contact::Key2});
    // The company goes out even on a card to the home, since 会社宛 tells the two apart.
    out << d.company << departments(d) << d.title << (d.companyAddress ? QStringLiteral("o") : QString());
    // A contact keeps one year per kind, so each kind gets at most one ○: sent 2025 in season 2026
    // marks 2025送 alone, and a year before 2024 has no column.
    const auto mark = [](int kept, int year) { return kept == year ? QStringLiteral("○") : QString(); };
    for (int year : {season - 2, season - 1, season})
        out << mark(c.marks.sent, year) << mark(c.marks.received, year) << mark(c.marks.mourning, year);
    return out;
}

} // namespace

const Format& nenga()
{
    static const Format f{Nenga,
                          "年賀状宛名 CSV（印刷・連名・送受・喪中）",
                          false,
                          [](const std::function<bool(const char*)>& has) {
                              // 姓 alone is too common a column, so a household or building column
                              // and a postal or address column must be there as well.
                              return has("姓") && (has("連名1") || has("連名") || has("建物名等")) &&
                                     (has("郵便番号") || has("住所1"));
                          },
                          fromNenga,
                          header,
                          row};
    return f;
}

} // namespace CsvPostcard
