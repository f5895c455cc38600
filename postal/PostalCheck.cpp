#include "postal/PostalCheck.h"

QString PostalProblem::describe() const
{
    return QStringLiteral("ID %1  %2  〒%3  %4  %5")
        .arg(id)
        .arg(name.isEmpty() ? QStringLiteral("（氏名なし）") : name,
             postal.isEmpty() ? QStringLiteral("（なし）") : postal, address, PostalData::describe(verdict));
}

QList<PostalProblem> postalProblems(PostalData& data, const QList<QStringList>& records)
{
    QList<PostalProblem> out;
    for (const QStringList& r : records) {
        const QString name = r.value(2), postal = r.value(3), address = r.value(4);
        if (name.trimmed().isEmpty() && address.trimmed().isEmpty())
            continue;
        const PostalData::Verdict v = data.check(postal, address);
        if (v != PostalData::Fits && v != PostalData::CannotTell)
            out.append({r.value(0).toLongLong(), name, postal, address, v});
    }
    return out;
}
