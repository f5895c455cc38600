// 宛名職人's export.
#include "exchange/CsvPostcardFormat.h"

#include "exchange/Address.h"
#include "exchange/PersonName.h"

namespace CsvPostcard {

namespace {

// The header as written, and the order of the cells in a row. row() sizes its output by this list
// and finds each cell by name, so a column renamed here must be renamed in fromAtena(), row() and
// the table below too.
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

// One table for both directions: fromAtena() reads these pairs and row() writes them, so a pair
// added here travels both ways. HomeFax and Extension go in memo columns because the header has
// none of their own for them.
const Plain kAtenaPlain[] = {
    {Contact::HomeTel, "自宅電話"}, {Contact::WorkTel, "会社電話"}, {Contact::Mobile, "その他電話"},
    {Contact::Email, "自宅E-mail"}, {Contact::Key1, "メモ1"},       {Contact::Key2, "メモ2"},
    {Contact::HomeFax, "メモ4"},    {Contact::Extension, "メモ5"},  {Contact::Spare1, "備考1"},
    {Contact::Spare2, "備考2"},     {Contact::Spare3, "備考3"}};

// Builds a contact from one record, taking the columns by name, so their order in the file does
// not matter here.
Contact fromAtena(Reader& r, int)
{
    Contact c;
    name(c, r.take("姓"), r.take("名"));
    c[Contact::Reading] = reading(r.take("姓かな"), r.take("名かな"));
    c.marks.honorific = r.take("敬称");
    const bool atCompany = r.take("宛先") == QStringLiteral("会社");
    // The first two lines go to join() as street and building, and the third follows with no
    // blank: 千代田1-1, ABCビル and 5F give "千代田1-1 ABCビル5F".
    const QString home = Address::join({{}, {}, r.take("自宅住所1"), r.take("自宅住所2")}) + r.take("自宅住所3");
    const QString work = Address::join({{}, {}, r.take("会社住所1"), r.take("会社住所2")}) + r.take("会社住所3");
    const QString homePostal = r.take("自宅〒"), workPostal = r.take("会社〒");
    // The company side is used when 宛先 says so, or when it is the only side with an address: 宛先 自宅
    // with just 会社住所1 filled still counts as company.
    c.details.companyAddress = atCompany || (home.isEmpty() && !work.isEmpty());
    c[Contact::Postal] = c.details.companyAddress ? workPostal : homePostal;
    c[Contact::Address] = c.details.companyAddress ? work : home;
    // A contact has one main address, so the other side is kept as a labelled extra, postal code
    // first. trimmed() drops the leading blank when there is no code.
    if (const QString other = c.details.companyAddress ? home : work; !other.isEmpty())
        c.extras.append({c.details.companyAddress ? QStringLiteral("自宅住所") : QStringLiteral("会社住所"),
                         ((c.details.companyAddress ? homePostal : workPostal) + QLatin1Char(' ') + other).trimmed()});
    for (const Plain& p : kAtenaPlain)
        r.put(c, p.field, p.column);
    // A second source for Email, after 自宅E-mail from the table. row() writes the field back under
    // 自宅E-mail alone.
    r.put(c, Contact::Email, "会社E-mail");
    c.details.companyReading = Kana::toHalfWidth(r.take("会社名かな"));
    c.details.company = r.take("会社名");
    // Blank columns are skipped, so a lone 部署名2 becomes the first department and row() writes it
    // as 部署名1.
    for (const char* d : {"部署名1", "部署名2"})
        if (const QString v = r.take(d); !v.isEmpty())
            c.details.departments << v;
    c.details.title = r.take("役職名");
    household(c, several(r.take("連名")), several(r.take("連名敬称"), true));
    // Taken but not kept: household() gets only the members' names and honorifics.
    r.take("連名ふりがな");
    return c;
}

QStringList row(const Contact& c, const Written& w, int)
{
    const Addressee::Details& d = c.details;
    const auto& family = w.family;
    const auto& given = w.given;
    const auto& read = w.read;
    const auto& readFamily = w.readFamily;
    const auto& readGiven = w.readGiven;
    const auto& members = w.members;
    const auto& honorifics = w.honorifics;
    const auto& street = w.street;
    const auto& building = w.building;
    const auto& readings = w.readings;
    // Starts with every cell empty, so columns that are not set below still hold their place in
    // the row.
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
    // Prefix of the columns to fill: 会社 and 〒 make 会社〒. The other side's address columns stay
    // empty, and 宛先 tells fromAtena() which side to read back.
    const QString side = d.companyAddress ? QStringLiteral("会社") : QStringLiteral("自宅");
    at(side + QStringLiteral("〒")) = c[Contact::Postal];
    at(side + QStringLiteral("住所1")) = street;
    at(side + QStringLiteral("住所2")) = building;
    for (const Plain& p : kAtenaPlain)
        at(p.column) = c[p.field];
    // The reading is held in half-width kana, so AsStored becomes hiragana for this column;
    // another choice is used as it is.
    at("会社名かな") = Kana::convert(d.companyReading, readings == Kana::AsStored ? Kana::Hiragana : readings);
    at("会社名") = d.company;
    // value() gives an empty string past the end, so a contact with no departments needs no check.
    at("部署名1") = d.departments.value(0);
    at("部署名2") = d.departments.value(1);
    at("役職名") = d.title;
    at("連名") = members.join(QLatin1Char('\n'));
    // Blank entries are kept when at least one is filled, so each honorific keeps its line: an
    // empty one and 様 give an empty first line, then 様. If all are blank the cell is empty, not a
    // run of line breaks.
    at("連名敬称") = std::any_of(honorifics.begin(), honorifics.end(), [](const QString& h) { return !h.isEmpty(); })
                         ? honorifics.join(QLatin1Char('\n'))
                         : QString();
    // These marks have no column here, so the number of them set is passed on instead: sent and
    // mourning without received give 2.
    w.leave(QStringLiteral("年賀状の送受・喪中"),
            int(c.marks.sent != 0) + int(c.marks.received != 0) + int(c.marks.mourning != 0));
    return out;
}

} // namespace

const Format& atena()
{
    static const Format f{Atena,
                          "宛名職人 CSV",
                          true,
                          [](const std::function<bool(const char*)>& has) {
                              // 宛先 alone does not identify the format; one of the three other
                              // columns must be there as well.
                              return has("宛先") && (has("自宅〒") || has("会社〒") || has("連名敬称"));
                          },
                          fromAtena,
                          [](int) { return kAtena; },
                          row};
    return f;
}

} // namespace CsvPostcard
