#pragma once

#include <QRegularExpression>
#include <QString>

namespace PrintMarks {

// Whether a name reads as a company or office alone (株式会社…, …事務所, a company's 総務部), to
// which 御中 is written rather than 様; a person at one (株式会社… 総務部 田中 一郎) is not.
bool looksCorporate(const QString& name);

// The legal forms a company's name carries (株式会社, 医療法人社団, ㈱…), longest first where one
// begins another.
const QRegularExpression& legalForms();

} // namespace PrintMarks
