#pragma once

#include <QByteArray>
#include <QSizeF>

class QFile;
class QPagedPaintDevice;

// Qt's PDF writer gives a page its size in whole points: a postcard's 100 × 148 mm became
// 284 × 419 pt (100.19 × 147.81 mm), and a printer placing the page by its edges set every mark
// 0.3–0.4 mm off. The page is written the size of the paper instead: what is drawn is moved up
// by what Qt's page is short of the paper's height (Qt measures from the top, the PDF from the
// bottom), and the page's box in the finished file is made the paper's, in place.
namespace PdfPaper {

// How far to move what is drawn on `device`, in its pixels, downwards (negative: up); 0 for
// anything but Qt's PDF writer.
qreal shift(const QPagedPaintDevice* device);
// The page as Qt writes it (whole points) and as the paper is.
struct Paper {
    QSize written;
    QSizeF exact;
};
Paper paperOf(const QPagedPaintDevice* device);
// Every page box of a PDF that Qt wrote for `paper` made the paper's size, byte for byte in place
// (the file's cross references stay right); false when there is none to mend.
bool exact(QByteArray& pdf, const Paper& paper);
bool exact(QFile& pdf, const Paper& paper);

} // namespace PdfPaper
