#pragma once

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>

// A word of a PDF and its box.
struct Word {
    QString text;
    QRectF box; // points
    bool operator==(const Word&) const = default;
};

// Whether the character stands with its centre in the box; digits set close may be read back as
// one word, each then taking its share of the word's width.
inline bool characterIn(const QList<Word>& words, QChar c, const QRectF& box)
{
    for (const Word& w : words) {
        const qreal share = w.box.width() / std::max<qsizetype>(1, w.text.size());
        for (qsizetype k = 0; k < w.text.size(); ++k)
            if (w.text[k] == c && box.contains(QPointF(w.box.left() + share * (k + 0.5), w.box.center().y())))
                return true;
    }
    return false;
}

// The words of a PDF with their boxes, page by page, as poppler's pdftotext reads them back.
inline QList<QList<Word>> pdfWords(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-bbox", pdf, "-"});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QList<QList<Word>> pages;
    static const QRegularExpression page("<page ");
    static const QRegularExpression word(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    for (const QString& chunk : html.split(page).mid(1)) {
        QList<Word> words;
        for (auto it = word.globalMatch(chunk); it.hasNext();) {
            const auto m = it.next();
            words << Word{m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))};
        }
        pages << words;
    }
    return pages;
}

inline QRectF mmToPt(const QRectF& r)
{
    const qreal k = 72.0 / 25.4;
    return {r.x() * k, r.y() * k, r.width() * k, r.height() * k};
}
