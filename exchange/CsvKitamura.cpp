// カメラのキタムラ's upload list for its 宛名印刷.
#include "exchange/CsvPostcardFormat.h"

#include "exchange/Address.h"
#include "exchange/PersonName.h"

namespace CsvPostcard {

namespace {

// Six people of three columns each, then eight more, 26 in all. Both the written header and
// row()'s lookups use this list, so they can't drift apart.
const QStringList& columns()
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

Contact fromKitamura(Reader& r, int)
{
    Contact c;
    // Has to come before the members: member() compares their family name with this one and stores
    // it empty if equal. With 姓1 山田, a 姓2 山田 and 名2 花子 become just 花子.
    name(c, r.take("姓1"), r.take("名1"));
    c.marks.honorific = r.take("敬称1");
    for (int i = 2; i <= 6; ++i)
        member(c, r.take(QStringLiteral("姓%1").arg(i)), r.take(QStringLiteral("名%1").arg(i)), {},
               r.take(QStringLiteral("敬称%1").arg(i)));
    c[Contact::Postal] = r.take("〒番号");
    // 住所3 runs straight on from the joined text, with no separator added.
    c[Contact::Address] = Address::join({{}, {}, r.take("住所1"), r.take("住所2")}) + r.take("住所3");
    c.details.company = r.take("会社名");
    c.details.departments = several(r.take("部署")).mid(0, Addressee::kMaxDepartments);
    c.details.title = r.take("役職");
    // The list has no column for where the card goes, so a company name decides it; row() keeps to
    // this by writing the company only on cards to the company.
    c.details.companyAddress = !c.details.company.isEmpty();
    // After 敬称1 on purpose: a set 御中 flag overrides whatever honorific stood there.
    if (set(r.take("御中")))
        c.marks.honorific = QStringLiteral("御中");
    return c;
}

QStringList row(const Contact& c, const Written& w, int)
{
    const Addressee::Details& d = c.details;
    const auto& family = w.family;
    const auto& given = w.given;
    const auto& street = w.street;
    const auto& building = w.building;
    QStringList out(columns().size());
    auto at = [&](const QString& name) -> QString& { return cell(out, columns(), name); };
    at("姓1") = family;
    at("名1") = given;
    at("敬称1") = w.honorific;
    // The contact is person 1, so household member 0 goes to 姓2 and member 4 to 姓6. A family name
    // shared with the contact is stored empty and is written so.
    for (int i = 0; i < 5 && i < d.household.size(); ++i) {
        at(QStringLiteral("姓%1").arg(i + 2)) = d.household[i].family;
        at(QStringLiteral("名%1").arg(i + 2)) = d.household[i].given;
        at(QStringLiteral("敬称%1").arg(i + 2)) = w.memberHonorifics.value(i);
    }
    // Seven digits without the hyphen, 123-4567 as 1234567; a code of another shape goes out as
    // stored.
    at("〒番号") = w.postal;
    at("住所1") = street;
    at("住所2") = building;
    // The company's lines are printed: on a card to the home they would be wrong.
    if (d.companyAddress) {
        at("会社名") = d.company;
        at("部署") = departments(d);
        at("役職") = d.title;
    } else {
        // Counts the contact once, however many of the three are filled.
        w.leave(QStringLiteral("自宅宛ての会社名・部署・役職"),
                int(!d.company.isEmpty() || !d.departments.isEmpty() || !d.title.isEmpty()));
    }
    // Five is the room in 姓2 to 姓6: a household of seven reports two left out.
    leaveMembers(c, w, 5);
    leaveFields(c, w, {Contact::Reading, Contact::Email, Contact::HomeTel, Contact::Mobile, Contact::HomeFax, Contact::WorkTel,
                       Contact::Extension, Contact::Spare1, Contact::Spare2, Contact::Spare3, Contact::Key1,
                       Contact::Key2});
    w.leave(QStringLiteral("年賀状の送受"), int(c.marks.sent != 0) + int(c.marks.received != 0));
    // Follows the honorific actually written, so it is also set when 御中 came from the default for
    // a company.
    at("御中") = w.honorific == QStringLiteral("御中") ? QStringLiteral("1") : QString();
    return out;
}

} // namespace

const Format& kitamura()
{
    static const Format f{Kitamura,
                          "カメラのキタムラ 宛名印刷 CSV",
                          false,
                          [](const std::function<bool(const char*)>& has) {
                              // The numbered 姓1 and 敬称1 set this list apart from those with a
                              // plain 姓; the third condition asks for one of its own later
                              // columns.
                              return has("姓1") && has("敬称1") && (has("〒番号") || has("御中"));
                          },
                          fromKitamura,
                          [](int) { return columns(); },
                          row};
    return f;
}

} // namespace CsvPostcard
