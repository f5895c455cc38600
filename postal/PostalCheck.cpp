#include "postal/PostalCheck.h"

QString PostalProblem::describe() const
{
    return QStringLiteral("ID %1  %2  〒%3  %4  %5")
        .arg(id)
        .arg(name.isEmpty() ? QStringLiteral("（氏名なし）") : name,
             postal.isEmpty() ? QStringLiteral("（なし）") : postal, address, PostalData::describe(verdict));
}

QList<PostalProblem> postalProblems(PostalData& data, const QList<Record>& records,
                                    QHash<QString, PostalData::Verdict>* verdicts)
{
    QList<PostalProblem> out;
    for (const Record& r : records) {
        const QString name = r[Contact::Name], postal = r[Contact::Postal], address = r[Contact::Address];
        if (name.trimmed().isEmpty() && address.trimmed().isEmpty())
            continue;
        const QString key = postal + QChar(0) + address;
        const auto known = verdicts ? verdicts->constFind(key) : QHash<QString, PostalData::Verdict>::const_iterator();
        const PostalData::Verdict v = verdicts && known != verdicts->cend() ? *known : data.check(postal, address);
        if (verdicts)
            verdicts->insert(key, v);
        if (v != PostalData::Fits && v != PostalData::CannotTell)
            out.append({r.id, name, postal, address, v});
    }
    return out;
}
