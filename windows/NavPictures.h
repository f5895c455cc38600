#pragma once

#include <QPixmap>

// The 16 × 16 pictures of the paging buttons: black figures on light grey.
namespace NavPictures {

enum Kind { First, Previous, Next, Last };
QPixmap picture(Kind k);

} // namespace NavPictures
