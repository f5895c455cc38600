#include "model/Corporate.h"

#include <QRegularExpression>
#include <QStringList>

namespace PrintMarks {

bool looksCorporate(const QString& name)
{
    static const QRegularExpression corporate(
        QStringLiteral("株式会社|有限会社|合同会社|合資会社|合名会社|[（(][株有][）)]|㈱|㈲|法人|協同組合|組合|"
                       "協会|事務所|研究所|病院|医院|学校|大学|役所|役場"));
    // A department, branch, shop or office is one only within a company's name (服部 and 阿部 are
    // people): 株式会社 大丸松坂屋百貨店 大丸京都店 is the shop's card, whatever its blanks.
    static const QRegularExpression department(
        QStringLiteral("(部|課|係|室|御中|店|営業所|支社|本社|工場|出張所|事業所|センター|オフィス)$"));
    static const QRegularExpression blanks(QStringLiteral("[\\s\u3000]+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    // What the name ends with says who the card is for: the last word after a company's name is
    // a person's.
    const QString& last = parts.last();
    return corporate.match(last).hasMatch() ||
           (parts.size() > 1 && corporate.match(name).hasMatch() && department.match(last).hasMatch());
}

const QRegularExpression& legalForms()
{
    static const QRegularExpression forms(
        QStringLiteral("株式会社|有限会社|合同会社|合資会社|合名会社|一般社団法人|一般財団法人|公益社団法人|"
                       "公益財団法人|医療法人社団|医療法人財団|医療法人|社会福祉法人|学校法人|宗教法人|"
                       "特定非営利活動法人|ＮＰＯ法人|NPO法人|[（(][株有][）)]|㈱|㈲"));
    return forms;
}

} // namespace PrintMarks
