#pragma once

#include "model/Record.h"
#include "print/Postcard.h"

class QPagedPaintDevice;
class Settings;

// Addresses written across: the large envelope 角形2号 (240 × 332 mm), and A4 sheets of 12, 18,
// 21 or 24 labels. The address breaks at the same good places as in the vertical columns.
namespace Sheets {

enum Kind { Kaku2, Labels12, Labels18, Labels21, Labels24 };

// Where the labels of a sheet are, in mm: from the settings where the user set them there.
struct Labels {
    int columns = 0, rows = 0;
    qreal top = 0, left = 0, pitchX = 0, pitchY = 0, width = 0, height = 0;
};
Labels labelsOf(Kind kind, const Settings* settings = nullptr);
int perPage(Kind kind);

// One address written across in `area` (mm): 〒 and the postal code (unless the boxes have it),
// the address, the name. False when the type would have to go below the floor.
bool drawAcross(QPainter& p, qreal mm, const QRectF& area, const Record& record, const Postcard::Options& options,
                qreal addressMaxEm, qreal nameMaxEm, bool postalLine = true);

// Whether the record's label (or envelope) can be written with every glyph at the floor or above.
bool fits(Kind kind, const Record& record, const Postcard::Options& options, const Settings* settings = nullptr);

bool render(QPagedPaintDevice* device, Kind kind, const QList<Record>& records, const Postcard::Options& options,
            const Settings* settings = nullptr);
void setUpPage(QPagedPaintDevice* device, Kind kind);

} // namespace Sheets
