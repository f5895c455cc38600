#include "print/PdfPaper.h"

#include <QFile>
#include <QPageLayout>
#include <QPdfWriter>

namespace PdfPaper {

namespace {

QByteArray number(qreal v)
{
    return QByteArray::number(v, 'f', 6);
}

} // namespace

qreal shift(const QPagedPaintDevice* device)
{
    if (!dynamic_cast<const QPdfWriter*>(device))
        return 0;
    const Paper paper = paperOf(device);
    return (paper.written.height() - paper.exact.height()) * device->logicalDpiY() / 72.0;
}

Paper paperOf(const QPagedPaintDevice* device)
{
    // The exact size from the paper's millimetres: Qt's sizes in points are whole already.
    const QPageLayout layout = device->pageLayout();
    return {layout.fullRectPoints().size(), layout.fullRect(QPageLayout::Millimeter).size() * (72.0 / 25.4)};
}

bool exact(QByteArray& pdf, const Paper& sizes)
{
    const QByteArray written =
        "/MediaBox [0 0 " + number(sizes.written.width()) + ' ' + number(sizes.written.height()) + ']';
    const QByteArray paper = "/MediaBox [0 0 " + number(sizes.exact.width()) + ' ' + number(sizes.exact.height()) + ']';
    if (written.size() != paper.size())
        return false; // never a byte more or less: the offsets of the file's objects would move
    qsizetype at = 0;
    bool any = false;
    while ((at = pdf.indexOf(written, at)) >= 0) {
        pdf.replace(at, written.size(), paper);
        at += paper.size();
        any = true;
    }
    return any;
}

bool exact(QFile& pdf, const Paper& paper)
{
    if (!pdf.seek(0))
        return false;
    QByteArray bytes = pdf.readAll();
    if (!exact(bytes, paper))
        return false;
    return pdf.seek(0) && pdf.write(bytes) == bytes.size() && pdf.flush();
}

} // namespace PdfPaper
