#pragma once

#include "model/Record.h"
#include "postal/PostalData.h"

#include <QHash>
#include <QList>
#include <QStringList>

// The records whose postal code a postcard would carry wrong: none, not seven digits, a code
// that does not exist, or one that belongs to another town than the address's. Records with
// neither name nor address are nobody's and left out.
struct PostalProblem {
    qint64 id = 0;
    QString name, postal, address;
    PostalData::Verdict verdict = PostalData::Fits;
    QString describe() const; // one line: the record and what is wrong
};

// `records` as the report program holds them: the identifier, then the fields in table order.
// `verdicts`, when given, keeps each code and address's verdict for the next call.
QList<PostalProblem> postalProblems(PostalData& data, const QList<Record>& records,
                                    QHash<QString, PostalData::Verdict>* verdicts = nullptr);
