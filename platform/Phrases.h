#pragma once

#include <QString>

class QLabel;

// Japanese has no spaces to wrap at, and Qt wraps it between any two characters: 「パス」 at the
// end of one line and 「ワード」 on the next, 「か？」 alone. These keep each phrase (ICU's line
// breaking with the Japanese phrase rules) and each file name or address of Latin letters whole,
// by joining their characters with a word joiner, which nothing shows.
namespace Phrases {

QString keptTogether(const QString& text);
// The label's text set so, wrapped at the label's width.
void setWrapped(QLabel* label, const QString& text);

} // namespace Phrases
