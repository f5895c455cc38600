#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>

class QPagedPaintDevice;

// The address list: A4 landscape, a heading and column titles on every page, page numbers,
// and rows that wrap within their columns but never break across pages.
namespace AddressList {

struct Column {
    int field; // index into the record
    QString title;
    qreal width; // mm
};
const QList<Column>& columns();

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

Layout paginate(QPagedPaintDevice* device, const QList<QStringList>& records);
bool render(QPagedPaintDevice* device, const QList<QStringList>& records, const QString& heading);
void setUpPage(QPagedPaintDevice* device);

} // namespace AddressList
