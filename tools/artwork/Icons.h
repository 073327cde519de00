#ifndef ICONS_H
#define ICONS_H

#include <QImage>

// The program's pictures, each at the size the program shows it.
namespace Icons {

QImage exit(); // 24 x 24: an arrow going through an open door
QImage download(); // 24 x 24: an arrow down onto a bar
QImage info(); // 24 x 24: a round button with a letter i
QImage home(); // 22 x 22: a house
// The maker's tile with arcs, every pixel opaque. The program shows it at
// 32 x 32; desktops want it larger for their menus and launchers.
QImage logo(int size = 32);

} // namespace Icons

#endif // ICONS_H
