#ifndef CANVAS_H
#define CANVAS_H

#include <QImage>
#include <QSize>

#include <functional>

class QPainter;

// Icons this small look ragged with the painter's own edge smoothing, and its
// results may vary with the processor's vector unit. So every picture is drawn
// without smoothing at many times its size and averaged down in integer
// arithmetic: the edges come out evenly shaded and the pixels are the same on
// every machine.
namespace Canvas {

// Calls `draw` with a painter whose unit is one pixel of the final image and
// returns that image as straight (not premultiplied) 8-bit RGBA.
QImage render(QSize size, const std::function<void(QPainter &)> &draw);

} // namespace Canvas

#endif // CANVAS_H
