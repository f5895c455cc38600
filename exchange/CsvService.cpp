// The upload lists of 年賀状 printing services, in their generic form: a column for each thing
// named as people name it (氏名, 敬称, 郵便番号, 住所１, 住所２, 連名１, 敬称１…), in Shift_JIS or
// UTF-8, and a business-card service's list of companies (会社名, 部署名, 役職, TEL会社).
#include "exchange/CsvPostcardFormat.h"

#include "exchange/Address.h"

namespace CsvPostcard {

namespace {

// The first column of these that the row has a value in.
QString first(Reader& r, std::initializer_list<const char*> names)
{
    QString found;
    for (const char* n : names) {
        const QString v = r.take(QString::fromUtf8(n));
        if (found.isEmpty())
            found = v;
    }
    return found;
}

Contact fromService(Reader& r, int season)
{
    Contact c;
    const QString whole = first(r, {"氏名", "名前", "宛名"});
    const QString family = r.take("姓"), given = r.take("名");
    if (!whole.isEmpty())
        c[Contact::Name] = whole;
    else
        name(c, family, given);
    c[Contact::Reading] = Kana::toHalfWidth(first(r, {"フリガナ", "ふりがな", "よみがな", "カナ"}));
    c.marks.honorific = r.take("敬称");
    c[Contact::Postal] = first(r, {"郵便番号", "〒", "郵便"});
    c[Contact::Address] = Address::join({{}, {}, first(r, {"住所1", "住所"}), r.take("住所2")});
    if (const QString third = r.take("住所3"); !third.isEmpty())
        c[Contact::Address] = Address::join({{}, {}, c[Contact::Address], third});
    c.details.company = first(r, {"会社名", "法人名", "会社"});
    c.details.departments = several(first(r, {"部署名", "部署"})).mid(0, Addressee::kMaxDepartments);
    c.details.title = first(r, {"役職", "役職名"});
    const QString companyTel = first(r, {"TEL会社", "会社TEL", "会社電話"});
    c[Contact::HomeTel] = first(r, {"TEL", "電話番号", "電話", "自宅TEL"});
    c[Contact::Mobile] = first(r, {"携帯", "携帯電話", "携帯TEL"});
    c[Contact::Email] = first(r, {"メール", "メールアドレス", "E-mail", "Email"});
    // A row with a company and no person is that company's own record, at its own address.
    if (c[Contact::Name].isEmpty() && !c.details.company.isEmpty()) {
        c[Contact::Name] = c.details.company;
        c.details.companyAddress = true;
    }
    c[Contact::WorkTel] = companyTel;
    QStringList members, honorifics;
    for (int i = 1; i <= 5; ++i) {
        members << r.take(QStringLiteral("連名%1").arg(i));
        honorifics << r.take(QStringLiteral("敬称%1").arg(i));
    }
    household(c, members, honorifics);
    if (set(r.take("喪中フラグ")) || set(r.take("喪中")))
        c.marks.mourning = season;
    return c;
}

} // namespace

const Format& service()
{
    static const Format f{Service,
                          "宛名印刷サービスの宛名リスト CSV",
                          false,
                          [](const std::function<bool(const char*)>& has) {
                              return (has("氏名") || has("会社名") || has("法人名") || has("名前")) &&
                                     (has("郵便番号") || has("〒")) && (has("住所1") || has("住所"));
                          },
                          fromService,
                          nullptr,
                          nullptr};
    return f;
}

} // namespace CsvPostcard
