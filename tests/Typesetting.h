#pragma once

// What the suites of the printed page share: records written as a card gets them, a card or cards
// drawn into a PDF, and the glyphs read back from it in columns.
#include "PdfWords.h"

#include "model/Record.h"
#include "print/Postcard.h"

#include <QPdfWriter>
#include <QRectF>
#include <algorithm>

namespace {

Record record(const QString& reading, const QString& name, const QString& postal, const QString& address)
{
    return Record::fromRow({"1", reading, name, postal, address});
}

// One postcard with its postal-code boxes drawn, as a PDF.
bool boxedCard(const QString& pdf, const Record& rec)
{
    QPdfWriter w(pdf);
    w.setResolution(600);
    Postcard::setUpPage(&w);
    Postcard::Options boxed;
    boxed.drawBoxes = true;
    return Postcard::render(&w, {rec}, boxed);
}

// The glyphs of a card's region, in columns from right to left, each top to bottom.
QList<QList<Word>> columnsIn(const QList<Word>& words, const QRectF& regionMm)
{
    QList<Word> inside;
    for (const Word& w : words)
        if (mmToPt(regionMm).contains(w.box.center()))
            inside << w;
    std::sort(inside.begin(), inside.end(),
              [](const Word& a, const Word& b) { return a.box.center().x() > b.box.center().x(); });
    QList<QList<Word>> columns;
    for (const Word& w : inside) {
        if (columns.isEmpty() || std::abs(columns.last().first().box.center().x() - w.box.center().x()) > 6)
            columns.append(QList<Word>());
        columns.last() << w;
    }
    for (QList<Word>& c : columns)
        std::sort(c.begin(), c.end(), [](const Word& a, const Word& b) { return a.box.top() < b.box.top(); });
    return columns;
}

bool numeral(QChar c)
{
    return QStringLiteral("〇一二三四五六七八九十０１２３４５６７８９").contains(c) || c.isDigit();
}

bool katakana(QChar c)
{
    return (c.unicode() >= 0x30A1 && c.unicode() <= 0x30FA) || c == QChar(0x30FC);
}

QString pdfOf(const QList<Record>& records, const Postcard::Options& o, const QString& dir)
{
    const QString pdf = dir + "/cards.pdf";
    QPdfWriter w(pdf);
    w.setResolution(600);
    Postcard::setUpPage(&w);
    if (!Postcard::render(&w, records, o))
        qFatal("cannot render");
    return pdf;
}

} // namespace
