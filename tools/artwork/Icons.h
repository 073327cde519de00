#ifndef ICONS_H
#define ICONS_H

#include <QImage>

// The program's pictures, each at the one size the program shows it.
namespace Icons {

QImage exit(); // 24 x 24: an arrow going through an open door
QImage download(); // 24 x 24: an arrow down onto a bar
QImage info(); // 24 x 24: a round button with a letter i
QImage home(); // 22 x 22: a house
QImage logo(); // 32 x 32, every pixel opaque: the maker's tile with arcs

} // namespace Icons

#endif // ICONS_H
