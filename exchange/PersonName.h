#pragma once

#include <QString>
#include <QStringView>
#include <utility>

// The order of a person's name as the book keeps it in one field: a Latin name given name first
// (Forrest Gump), as its owner writes it; a Japanese one family name first (山田 太郎). Files
// that keep the two apart (CSV columns, a card's N) are read and written by this one rule.
namespace PersonName {

// Latin script alone: ASCII and the accented letters of Latin-1 and Latin Extended.
bool isLatin(QStringView s);
QString join(const QString& family, const QString& given);
// Family and given name; a Latin name's family name is its last word.
std::pair<QString, QString> split(const QString& name);
// The split a file gave (`family`, `given`) while the name is still made of those two parts;
// otherwise the rule above.
std::pair<QString, QString> split(const QString& name, const QString& family, const QString& given);
// A household member as a file names them, beside a person of the family `ownFamily`: the given
// name alone where the family is the same ({"", 花子} of 山田 花子 or 山田花子), else the family
// and given names apart ({佐藤, 美咲}); one word is a given name.
std::pair<QString, QString> member(const QString& who, const QString& ownFamily);
// The same in UTF-8; false when the kept split no longer fits the name.
bool fits(QStringView name, QStringView family, QStringView given);

} // namespace PersonName
