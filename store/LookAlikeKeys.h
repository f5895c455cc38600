#pragma once

#include "model/Contact.h"

#include <QString>
#include <QStringList>

// What two records of one person share, compared as people type them: 山田　太郎 (the input
// method's full-width space), 山田太郎 and 山田 太郎 are one name; 千代田１－１, 千代田1-1 and
// 千代田一丁目一番 one address; やまだ and ﾔﾏﾀﾞ one reading. The import, the sync's pairing and
// the list of duplicates all go by these keys.
namespace LookAlikeKeys {

QString name(const QString& s);
QString address(const QString& s);
QString reading(const QString& s);
QString phone(const QString& s);
QString mail(const QString& s);

// The name with the address; empty without a name.
QString nameAddress(const Contact& c);
// The reading with each telephone number; none without a reading.
QStringList readingPhones(const Contact& c);

} // namespace LookAlikeKeys
