#pragma once

#include "model/Record.h"

#include <QList>
#include <QRectF>
#include <QStringList>

class QPagedPaintDevice;

// The address list: A4 landscape, a heading and column titles on every page, page numbers,
// and rows that wrap within their columns but never break across pages.
namespace AddressList {

struct Column {
    int field; // the table's column, or one of the list's own below
    QString title;
    qreal width; // mm
};
// Beyond the address table's fields: what the record's 宛名の詳細 hold, as the list shows them.
constexpr int kBusiness = 16;  // the company, its departments and the title
constexpr int kHousehold = 17; // the household who share the card
// Every field the list can show, in the list's order, with its natural width.
const QList<Column>& available();
// The fields shown when the user has chosen none.
QList<int> defaultFields();
// The chosen fields in the list's order, widened or narrowed together to the page's width.
QList<Column> columns(const QList<int>& fields, qreal pageWidth);

// The postal code as 〒123-4567 whichever way it was typed, when seven digits are found in it;
// otherwise as it stands.
QString postalText(const QString& postal);

struct Row {
    int record;
    int page;
    QRectF rect; // in device units, on its page
};

struct Layout {
    int pages = 0;
    QList<Row> rows;
    QRectF body; // the part of each page that rows may use
};

Layout paginate(QPagedPaintDevice* device, const QList<Record>& records, const QList<int>& fields = {});
bool render(QPagedPaintDevice* device, const QList<Record>& records, const QString& heading,
            const QList<int>& fields = {});
void setUpPage(QPagedPaintDevice* device);

} // namespace AddressList
