#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own icon: an address book with ぬ on its cover, drawn at 32 and 16 pixels.
namespace AppIcon {

QPixmap pixmap(int size);
QIcon icon();

} // namespace AppIcon
