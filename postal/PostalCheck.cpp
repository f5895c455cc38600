#include "postal/PostalCheck.h"

QString PostalProblem::describe() const
{
    return QStringLiteral("ID %1  %2  〒%3  %4  %5")
        .arg(id)
        .arg(name.isEmpty() ? QStringLiteral("（氏名なし）") : name,
             postal.isEmpty() ? QStringLiteral("（なし）") : postal, address, PostalData::describe(verdict));
}

QList<PostalProblem> postalProblems(PostalData& data, const QList<QStringList>& records,
                                    QHash<QString, PostalData::Verdict>* verdicts)
{
    QList<PostalProblem> out;
    for (const QStringList& r : records) {
        const QString name = r.value(2), postal = r.value(3), address = r.value(4);
        if (name.trimmed().isEmpty() && address.trimmed().isEmpty())
            continue;
        const QString key = postal + QChar(0) + address;
        const auto known = verdicts ? verdicts->constFind(key) : QHash<QString, PostalData::Verdict>::const_iterator();
        const PostalData::Verdict v = verdicts && known != verdicts->cend() ? *known : data.check(postal, address);
        if (verdicts)
            verdicts->insert(key, v);
        if (v != PostalData::Fits && v != PostalData::CannotTell)
            out.append({r.value(0).toLongLong(), name, postal, address, v});
    }
    return out;
}
