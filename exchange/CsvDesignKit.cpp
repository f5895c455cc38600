// Japan Post's はがきデザインキット's export, with its 送受 history.
#include "exchange/CsvPostcardFormat.h"

#include "exchange/Address.h"
#include "exchange/PersonName.h"

namespace CsvPostcard {

namespace {

// These names in this order are the layout of a written row: row() makes one cell for each and
// finds it by its name, so a name changed here must change in row() and fromDesignKit() too.
// Household members 1 to 3 belong to the home side, 4 to 6 to the company side.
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

// A year history as はがきデザインキット keeps it: 2015送:2015受:2016送…
void history(Contact& c, const QString& cell)
{
    // Colons and commas of either width and blanks all part the tokens, and empty ones are
    // skipped, so "2015送:2015受" gives two tokens, each with its own year and kind.
    for (const QString& token : cell.split(QRegularExpression(QStringLiteral("[:：、,\\s]+")), Qt::SkipEmptyParts)) {
        const auto m = yearMark().match(key(token));
        // A token that is no year mark is passed over alone; the rest of the cell is still read.
        if (!m.hasMatch())
            continue;
        markYear(c, m);
    }
}

// Takes the row by column name, with home and company sides both read before one is chosen for the
// card. The int that the Format's signature asks for is not used.
Contact fromDesignKit(Reader& r, int)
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
    // The company address is the card's only when it stands alone: with home empty and work filled
    // this is true, with both filled or both empty it is false and the home columns are used.
    c.details.companyAddress = home.isEmpty() && !work.isEmpty();
    c[Contact::Postal] = c.details.companyAddress ? workPostal : homePostal;
    c[Contact::Address] = c.details.companyAddress ? work : home;
    // With both addresses present the home one is printed and the company's goes to the extras.
    // The trim removes the leading blank left when it has no postal code.
    if (!c.details.companyAddress && !work.isEmpty())
        c.extras.append({QStringLiteral("会社住所"), (workPostal + QLatin1Char(' ') + work).trimmed()});
    // Three members for the home's card, three for the company's: those of the card printed.
    for (int i = 1; i <= 6; ++i) {
        const QString side = i <= 3 ? QStringLiteral("自宅欄") : QStringLiteral("会社欄");
        // Builds a header name from its parts: i = 4 with 姓 gives 連名4(姓:会社欄). The result must
        // match kDesignKit letter for letter.
        const auto column = [&](const char* part) {
            return r.take(QStringLiteral("連名%1(%2:%3)").arg(i).arg(QString::fromUtf8(part), side));
        };
        const QString family = column("姓"), given = column("名"), whole = column("姓名"), honorific = column("敬称");
        // True for members 1 to 3 when the home address is used and for 4 to 6 when the company's
        // is. At i = 4 with a company address it compares false with true, so the member is kept.
        if ((i <= 3) != c.details.companyAddress)
            member(c, family, given, whole, honorific);
    }
    r.put(c, Contact::Key1, "カテゴリ");
    history(c, r.take("送受履歴"));
    return c;
}

// The way back from fromDesignKit(). Every cell starts empty, so a column not set below is still
// written as a blank and the row keeps the header's length.
QStringList row(const Contact& c, const Written& w, int)
{
    const Addressee::Details& d = c.details;
    const auto& family = w.family;
    const auto& given = w.given;
    const auto& read = w.read;
    const auto& readFamily = w.readFamily;
    const auto& readGiven = w.readGiven;
    QStringList out(kDesignKit.size());
    auto at = [&](const QString& name) -> QString& { return cell(out, kDesignKit, name); };
    at("氏名(姓)") = family;
    at("氏名(名)") = given;
    at("フリガナ(姓)") = readFamily;
    at("フリガナ(名)") = readGiven;
    at("リスト表示用氏名") = c[Contact::Name];
    at("リスト表示用フリガナ") = read;
    // The side picks which set of address columns is filled; the other set stays blank. That is
    // also what lets fromDesignKit() work out the side again from the blank home address.
    const QString side = d.companyAddress ? QStringLiteral("会社") : QStringLiteral("自宅");
    at(QStringLiteral("郵便番号(%1欄)").arg(side)) = w.postal;
    at(side + QStringLiteral("住所(都道府県)")) = w.parts.region;
    at(side + QStringLiteral("住所(市区町村)")) = w.parts.locality;
    at(side + QStringLiteral("住所(番地等)")) = w.parts.street;
    at(side + QStringLiteral("住所(建物名)")) = w.parts.extended;
    at("会社名(会社欄)") = d.company;
    at("部署名(会社欄)") = departments(d);
    at("役職(会社欄)") = d.title;
    at("敬称") = w.honorific;
    const QString memberSide = d.companyAddress ? QStringLiteral("会社欄") : QStringLiteral("自宅欄");
    for (int i = 0; i < 3 && i < d.household.size(); ++i) {
        const Addressee::Member& m = d.household[i];
        // Shifts the list position to the column number: the first member is 連名1 on a home card
        // and 連名4 on a company card.
        const int n = i + 1 + (d.companyAddress ? 3 : 0);
        at(QStringLiteral("連名%1(姓:%2)").arg(n).arg(memberSide)) = m.family;
        at(QStringLiteral("連名%1(名:%2)").arg(n).arg(memberSide)) = m.given;
        // value() gives an empty string where the honorific list is shorter than the household.
        at(QStringLiteral("連名%1(敬称:%2)").arg(n).arg(memberSide)) = w.memberHonorifics.value(i);
    }
    at("カテゴリ") = c[Contact::Key1];
    // The 3 is the same limit as in the loop above; change both together.
    leaveMembers(c, w, 3);
    // The contact fields that have no column of their own in this layout.
    leaveFields(c, w, {Contact::Email, Contact::HomeTel, Contact::Mobile, Contact::HomeFax, Contact::WorkTel,
                       Contact::Extension, Contact::Spare1, Contact::Spare2, Contact::Spare3, Contact::Key2});
    QStringList marks;
    for (const auto& [year, kind] :
         {std::pair{c.marks.sent, "送"}, std::pair{c.marks.received, "受"}, std::pair{c.marks.mourning, "喪中"}})
        if (year)
            marks << QString::number(year) + QString::fromUtf8(kind);
    // Joined with the colon that history() splits at. Sent 2015 and received 2016 give
    // "2015送:2016受"; a year of 0 means none and adds nothing.
    at("送受履歴") = marks.join(QLatin1Char(':'));
    return out;
}

} // namespace

const Format& designKit()
{
    // Made on the first call and kept, so the returned reference stays good for the whole run. The
    // values are matched to Format's members by position.
    static const Format f{DesignKit,
                          "はがきデザインキット CSV",
                          false,
                          [](const std::function<bool(const char*)>& has) {
                              // One of these headings is enough, so a file that lacks some of the
                              // columns is still recognised.
                              return has("デザインキット住所ID") || has("リスト表示用氏名") || has("連名1(姓:自宅欄)");
                          },
                          fromDesignKit,
                          [](int) { return kDesignKit; },
                          row};
    return f;
}

} // namespace CsvPostcard
