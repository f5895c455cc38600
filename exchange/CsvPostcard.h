#pragma once

#include "exchange/Address.h"
#include "exchange/Kana.h"
#include "exchange/ReadResult.h"

#include <QHash>
#include <QSet>
#include <QStringList>

// The address lists of Japanese postcard programs and 年賀状 printing, which keep the company,
// department, title, household (連名) and honorific apart, and some the year's marks:
// 宛名職人's export, 完成はがき's export, Japan Post's はがきデザインキット's export, カメラのキタムラ's
// upload list for its 宛名印刷, and the list of the web tools that print 宛名 from a spreadsheet
// (印刷, 姓, 名, 連名1…, with 2026送 / 2026受 / 2026喪中 columns for the marks).
namespace CsvPostcard {

enum Kind { Atena, Kansei, Nenga, DesignKit, Kitamura, Service };

// A header cell as compared (CsvDialect's rule): what `at` and `keys` hold.
QString key(QString s);

// Which of these a header is, from its compared cells.
bool detect(const QSet<QString>& keys, Kind* kind);
QString nameOf(Kind k);

// One row: `at` gives each compared header cell's column, `header` the cells as written (the
// name an unmapped column's value is kept under, to be counted and named in the result).
// `season` is the 年賀状 year a flag without a year (喪中フラグ) counts for.
Contact read(Kind k, const QHash<QString, int>& at, const QStringList& header, const QStringList& row, int season);

// The lists written (a printing service's upload list is read only).
QStringList header(Kind k, int season);
QStringList row(Kind k, const Contact& c, Kana::Form readings, int season, const Address::Splitter& split = {},
                QList<QPair<QString, int>>* leftOut = nullptr);

} // namespace CsvPostcard
