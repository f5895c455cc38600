#include "windows/NavPictures.h"

#include <QImage>

namespace NavPictures {

namespace {

constexpr int Top = 3;    // the figures are 9 pixels high: rows 3 to 11
constexpr int Middle = 7; // the triangles' tip row

void bar(QImage& img, int x)
{
    for (int y = Top; y < Top + 9; ++y)
        img.setPixel(x, y, 0), img.setPixel(x + 1, y, 0);
}

// A triangle 5 pixels deep whose tip is at column `tip` and whose base lies towards `dir`.
void triangle(QImage& img, int tip, int dir)
{
    for (int y = Top; y < Top + 9; ++y) {
        const int width = 5 - std::abs(y - Middle);
        for (int i = 0; i < width; ++i)
            img.setPixel(tip + dir * (std::abs(y - Middle) + i), y, 0);
    }
}

} // namespace

QPixmap picture(Kind k)
{
    QImage img(16, 16, QImage::Format_Indexed8);
    img.setColorTable({qRgb(0, 0, 0), qRgb(192, 192, 192)});
    img.fill(1);
    switch (k) {
    case First: // bar, 2 pixels of space, triangle pointing left
        bar(img, 4);
        triangle(img, 8, +1);
        break;
    case Previous:
        triangle(img, 5, +1);
        break;
    case Next:
        triangle(img, 10, -1);
        break;
    case Last: // triangle pointing right, 2 pixels of space, bar
        triangle(img, 7, -1);
        bar(img, 10);
        break;
    }
    return QPixmap::fromImage(img);
}

} // namespace NavPictures
