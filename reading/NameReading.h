#pragma once

#include <QString>

// Readings for names typed or brought in without one, from a morphological dictionary of
// Japanese (IPAdic through MeCab), which marks family and given names as such and reads them so.
namespace NameReading {

// Whether a dictionary is installed to read from; what to install when not.
bool available(QString* why = nullptr);

// The reading of 氏名 as the book keeps readings (ﾔﾏﾀﾞ ﾀﾛｳ, half-width, a blank where the name
// has one): a person's family and given names read as names, a company's name without its 株式会社,
// a household by its first member, honorifics (様, 御中, ご家族様) left out. Empty when some part
// cannot be read (a character the dictionary lacks, Latin letters): no reading is better than a
// wrong one the user does not look at.
QString suggest(const QString& name);

// The part of 氏名 that a reading reads: without its honorific and the household after the first
// member (鈴木 一郎・花子 様 → 鈴木 一郎; ガルシア マリア・ホセ stays whole, a foreign name's own dot).
QString readPart(const QString& name);

// Kana (hiragana or katakana, as an input method's text before conversion) as a reading is kept.
QString fromKana(const QString& kana);
bool isKana(const QString& text);

} // namespace NameReading
