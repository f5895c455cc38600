// 完成はがき's export.
#include "exchange/CsvPostcardFormat.h"

#include "exchange/Address.h"
#include "exchange/PersonName.h"

namespace CsvPostcard {

namespace {

// row() finds its cells here by exact spelling, full-width digits included, and the file is
// written in this order. Reading is looser: Reader compares names through key(), so 自宅住所1 matches
// 自宅住所１. Columns that row() doesn't set, such as 生年月日 or the 実家 ones, go out empty. On reading, a
// filled column that fromKansei() doesn't take lands in the contact's extras through
// Reader::rest(), unless kQuiet names it.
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

// Shared by reading and writing, so a pair added here works both ways; its column must stand in
// kKansei too, or cell() asserts. 勤務先メールアドレス is left out because it is only a second source for
// Email.
const Plain kKanseiPlain[] = {{Contact::HomeTel, "自宅電話番号"},
                              {Contact::HomeFax, "自宅Ｆａｘ番号"},
                              {Contact::Mobile, "個人携帯電話"},
                              {Contact::Email, "個人メールアドレス"},
                              {Contact::WorkTel, "勤務先電話番号"},
                              {Contact::Extension, "勤務先内線番号"},
                              {Contact::Spare1, "備考"}};

Contact fromKansei(Reader& r, int season)
{
    Contact c;
    c[Contact::Name] = r.take("氏名");
    const auto [family, given] = PersonName::split(c[Contact::Name]);
    // Without a given name there was no split: the name stays whole in Name and both parts stay
    // empty.
    if (!given.isEmpty()) {
        c.family = family;
        c.given = given;
    }
    c[Contact::Reading] = Kana::toHalfWidth(r.take("フリガナ"));
    c.marks.honorific = r.take("敬称");
    // The flag says nothing of the year, so the mark gets `season`, the same year row() compares
    // with when it writes the flag.
    if (set(r.take("喪中フラグ")))
        c.marks.mourning = season;
    // The list has no prefecture or city columns, so the first two parts stay empty and the cells
    // go in as street and building.
    const QString home = Address::join({{}, {}, r.take("自宅住所１"), r.take("自宅住所２")});
    const QString work = Address::join({{}, {}, r.take("勤務先住所１"), r.take("勤務先住所２")});
    const QString homePostal = r.take("自宅郵便番号"), workPostal = r.take("勤務先郵便番号");
    // A contact holds one address, and home wins: only a row with a work address and no home
    // address becomes a card to the company. Postal code and address are then chosen by the same
    // flag, so they can't come from different sides.
    c.details.companyAddress = home.isEmpty() && !work.isEmpty();
    c[Contact::Postal] = c.details.companyAddress ? workPostal : homePostal;
    c[Contact::Address] = c.details.companyAddress ? work : home;
    // With both addresses filled, the work one would be lost, so it is kept as an extra; trimmed()
    // drops the leading space when it has no postal code.
    if (!c.details.companyAddress && !work.isEmpty())
        c.extras.append({QStringLiteral("勤務先住所"), (workPostal + QLatin1Char(' ') + work).trimmed()});
    for (const Plain& p : kKanseiPlain)
        r.put(c, p.field, p.column);
    // Must follow the loop: put() fills Email only if it is still empty and otherwise adds an
    // extra, so the personal address takes precedence over the one at work.
    r.put(c, Contact::Email, "勤務先メールアドレス");
    c.details.companyReading = Kana::toHalfWidth(r.take("勤務先フリガナ"));
    c.details.company = r.take("勤務先名");
    c.details.departments = several(r.take("部署名")).mid(0, Addressee::kMaxDepartments);
    c.details.title = r.take("役職名");
    // Needs the name set above, since household() works out each member's family name against the
    // contact's own. There is no column for their honorifics, so these stay empty.
    household(c, several(r.take("連名")), {});
    return c;
}

QStringList row(const Contact& c, const Written& w, int season)
{
    const Addressee::Details& d = c.details;
    const auto& read = w.read;
    const auto& members = w.members;
    const auto& street = w.street;
    const auto& building = w.building;
    const auto& readings = w.readings;
    QStringList out(kKansei.size());
    // Returns a reference into `out`, which is sized to the header beforehand and must not be
    // resized while cells are being filled.
    auto at = [&](const QString& name) -> QString& { return cell(out, kKansei, name); };
    // A company's own record goes out with no 氏名; CsvPostcard::read() puts the company's name back
    // when it finds a company and no person.
    at("氏名") = d.companyAlone(c[Contact::Name]) ? QString() : c[Contact::Name];
    at("フリガナ") = read;
    // The honorific as stored, not w.honorific with its default 様 or 御中, so an unset one is still
    // unset when read back.
    at("敬称") = c.marks.honorific;
    // The two flags are opposites: with season 2026, mourning 2026 gives 年賀 0 and 喪中 1, while
    // mourning 2025 gives 1 and 0.
    at("年賀フラグ") = c.marks.mourning == season ? QStringLiteral("0") : QStringLiteral("1");
    at("喪中フラグ") = c.marks.mourning == season ? QStringLiteral("1") : QStringLiteral("0");
    at("連名") = members.join(QStringLiteral("、"));
    // 完成はがき's 連名 is the names alone; the list has no 予備２・３, keys, or sent and received.
    w.leave(QStringLiteral("連名の敬称"),
            int(std::count_if(c.details.household.begin(), c.details.household.end(),
                              [](const Addressee::Member& m) { return !m.honorific.isEmpty(); })));
    leaveFields(c, w, {Contact::Spare2, Contact::Spare3, Contact::Key1, Contact::Key2});
    w.leave(QStringLiteral("年賀状の送受"), int(c.marks.sent != 0) + int(c.marks.received != 0));
    // Only one side's address columns are filled, which is how fromKansei() recognises a card to
    // the company.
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

} // namespace

// formats() keeps a pointer to this one object and asks it before the more generic lists, so its
// test has to turn their headers down.
const Format& kansei()
{
    static const Format f{Kansei,
                          "完成はがき CSV",
                          false,
                          [](const std::function<bool(const char*)>& has) {
                              // Its own columns: a printing service's list has a 喪中フラグ too.
                              return (has("喪中フラグ") && (has("年賀フラグ") || has("自宅郵便番号"))) ||
                                     (has("自宅郵便番号") && has("勤務先名"));
                          },
                          fromKansei,
                          [](int) { return kKansei; },
                          row};
    return f;
}

} // namespace CsvPostcard
