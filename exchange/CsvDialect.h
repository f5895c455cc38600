#pragma once

#include "exchange/Address.h"
#include "exchange/Kana.h"
#include "exchange/ReadResult.h"

#include <QByteArray>
#include <QStringList>
#include <functional>

class QIODevice;

// Address lists as spreadsheets and web mail write them: our own (the 16 fields in table order,
// the field names as the header), Google Contacts, Outlook, and the postcard programs' lists
// (CsvPostcard), each told apart by its header.
namespace CsvDialect {

enum Kind { Ours, Google, Outlook, Atena, Kansei, Nenga, DesignKit, Kitamura, Service, Unknown };

QString nameOf(Kind k);
Kind detect(const QStringList& header);

// Every row after the header, one at a time to `take` (the result's contacts stay empty). Rows
// of another program that have nothing in any mapped column are skipped without a word.
// `encoding` as VCard::read has it.
ReadResult read(QIODevice& in, const std::function<void(Contact&&)>& take, const QString& encoding = {});

// The header, and one row per contact, in the dialect's own columns.
QStringList header(Kind k);
QStringList row(Kind k, const Contact& c, qint64 id, Kana::Form readings, const Address::Splitter& split = {},
                QList<QPair<QString, int>>* leftOut = nullptr);

// Our own CSV's columns after the table's: the company, departments, title, household and the
// year's 年賀状 marks, so that the file carries every table of the book.
QStringList ourDetailCells(const Addressee::Details& d, const PrintMarks::Mark& m);

// Google's way of putting several values in one cell.
inline const QString kMany = QStringLiteral(" ::: ");

} // namespace CsvDialect
