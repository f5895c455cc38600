#pragma once

#include <QString>

// A printed field shows at most a few hundred characters; a longer stored value (a pasted
// document, say) is cut before it is laid out, so that a preview does not spend seconds laying
// out what no page can show.
inline QString printedPart(const QString& value)
{
    constexpr qsizetype kMax = 600;
    return value.size() > kMax ? value.left(kMax) + QChar(0x2026) : value;
}
