#include "Icons.h"

#include "Canvas.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// A soft elliptical shadow that the picture stands on.
void shadow(QPainter &p, QPointF centre, qreal rx, qreal ry)
{
    QRadialGradient g(QPointF(0, 0), 1.0);
    g.setColorAt(0.0, QColor(0, 0, 0, 90));
    g.setColorAt(0.6, QColor(0, 0, 0, 45));
    g.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.save();
    p.translate(centre);
    p.scale(rx, ry);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), 1.0, 1.0);
    p.restore();
}

// The sheen of a glossy surface: a white wash fading out downwards over the
// band from `top` to `bottom`, inside `shape` only.
void gloss(QPainter &p, const QPainterPath &shape, qreal top, qreal bottom, int strength)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0.0, QColor(255, 255, 255, strength));
    g.setColorAt(1.0, QColor(255, 255, 255, strength / 6));
    p.save();
    p.setClipPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(
            QRectF(shape.boundingRect().left(), top, shape.boundingRect().width(), bottom - top));
    p.restore();
}

// A glossy, outlined shape: filled, washed with a sheen from `glossTop` to
// `glossBottom`, then outlined over both.
void glossyShape(QPainter &p, const QPainterPath &shape, const QBrush &fill, qreal glossTop,
                 qreal glossBottom, int strength, const QPen &outline)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(shape);
    gloss(p, shape, glossTop, glossBottom, strength);
    p.setBrush(Qt::NoBrush);
    p.setPen(outline);
    p.drawPath(shape);
}

QPainterPath polygonPath(const QPolygonF &points)
{
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

void drawExit(QPainter &p)
{
    shadow(p, QPointF(12.5, 21.8), 11.0, 1.9);

    // Door frame and the dark doorway inside it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x55, 0x55, 0x55));
    p.drawRect(QRectF(9, 1, 9, 21));
    QLinearGradient dark(0, 2, 0, 21);
    dark.setColorAt(0.0, QColor(0x24, 0x24, 0x24));
    dark.setColorAt(1.0, QColor(0x00, 0x00, 0x00));
    p.setBrush(dark);
    p.drawRect(QRectF(10, 2, 7, 19));

    // The leaf, hinged on the doorway's right side and swung open towards
    // the viewer, so its free edge looks taller.
    const QPolygonF leaf{QPointF(17, 2), QPointF(23.4, 0.4), QPointF(23.4, 22.6), QPointF(17, 21)};
    QLinearGradient cream(17, 0, 23.4, 0);
    cream.setColorAt(0.0, QColor(0xfb, 0xf3, 0xdc));
    cream.setColorAt(1.0, QColor(0x9c, 0x9c, 0x9c));
    p.setBrush(cream);
    p.setPen(QPen(QColor(0x4a, 0x4a, 0x4a), 0.8, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPolygon(leaf);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x50, 0x40, 0x20));
    p.drawEllipse(QPointF(21.9, 11.8), 0.7, 0.9);

    // The arrow, its tip inside the doorway.
    const QPainterPath arrow =
            polygonPath({QPointF(0.8, 9), QPointF(7.5, 9), QPointF(7.5, 4.5), QPointF(15, 12),
                         QPointF(7.5, 19.5), QPointF(7.5, 15), QPointF(0.8, 15)});
    QLinearGradient fire(1, 0, 15, 0);
    fire.setColorAt(0.0, QColor(0xc4, 0x10, 0x10));
    fire.setColorAt(0.45, QColor(0xea, 0x3c, 0x14));
    fire.setColorAt(1.0, QColor(0xff, 0xa8, 0x1c));
    glossyShape(p, arrow, fire, 4.5, 12, 170,
                QPen(QColor(0x7a, 0x0c, 0x06), 0.9, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

QLinearGradient skyBlue(qreal left, qreal right)
{
    // Lit from the left, like a rounded bar.
    QLinearGradient g(left, 0, right, 0);
    g.setColorAt(0.0, QColor(0xb4, 0xe8, 0xff));
    g.setColorAt(0.45, QColor(0x5c, 0xc0, 0xf4));
    g.setColorAt(1.0, QColor(0x1e, 0x90, 0xd6));
    return g;
}

void drawDownload(QPainter &p)
{
    shadow(p, QPointF(12, 22.6), 11.0, 1.4);

    const QPen teal(QColor(0x0b, 0x55, 0x60), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);

    const QPainterPath arrow =
            polygonPath({QPointF(8.5, 1.5), QPointF(15.5, 1.5), QPointF(15.5, 8.5),
                         QPointF(21, 8.5), QPointF(12, 17.5), QPointF(3, 8.5), QPointF(8.5, 8.5)});
    glossyShape(p, arrow, skyBlue(3, 21), 1.5, 10, 150, teal);

    QPainterPath bar;
    bar.addRect(QRectF(2.5, 18.5, 19, 3));
    glossyShape(p, bar, skyBlue(2.5, 21.5), 18.5, 20, 150, teal);
}

void drawInfo(QPainter &p)
{
    shadow(p, QPointF(12, 22.2), 9.0, 1.7);

    const QPointF centre(12, 11.5);
    const qreal radius = 10.0;
    QPainterPath disc;
    disc.addEllipse(centre, radius, radius);

    QRadialGradient blue(QPointF(12, 15), 12, QPointF(11, 17));
    blue.setColorAt(0.0, QColor(0x3c, 0x78, 0xdc));
    blue.setColorAt(0.6, QColor(0x1a, 0x44, 0xa8));
    blue.setColorAt(1.0, QColor(0x0a, 0x22, 0x6c));
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawPath(disc);

    // The highlight is a smaller ellipse in the upper half, as on a dome.
    QPainterPath sheen;
    sheen.addEllipse(QRectF(4.5, 2.2, 15, 9.5));
    gloss(p, disc.intersected(sheen), 2.2, 11.7, 190);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x06, 0x16, 0x48), 0.9));
    p.drawPath(disc);

    // The letter: a round dot over a stem with a small flag on top.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12.25, 6.3), 1.6, 1.6);
    QPainterPath stem;
    stem.addRect(QRectF(11, 9, 2.5, 8));
    stem.addRect(QRectF(9.8, 9, 1.5, 1.3));
    p.drawPath(stem.simplified());
}

void drawHome(QPainter &p)
{
    shadow(p, QPointF(11, 20.4), 10.0, 1.5);

    const QColor outline(0x3c, 0x3c, 0x3c);

    // Front wall.
    QLinearGradient wall(0, 9, 0, 19);
    wall.setColorAt(0.0, QColor(0xff, 0xff, 0xff));
    wall.setColorAt(1.0, QColor(0xdc, 0xdc, 0xdc));
    p.setBrush(wall);
    p.setPen(QPen(outline, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(QRectF(3.5, 9.5, 15, 9));

    // Door on the left.
    QLinearGradient grey(5.5, 0, 9.5, 0);
    grey.setColorAt(0.0, QColor(0xa8, 0xa8, 0xa8));
    grey.setColorAt(1.0, QColor(0x78, 0x78, 0x78));
    p.setBrush(grey);
    p.drawRect(QRectF(5.5, 12.5, 3, 6));

    // Window on the right, two panes.
    QLinearGradient glass(0, 11.5, 0, 15.5);
    glass.setColorAt(0.0, QColor(0x8c, 0xcc, 0xff));
    glass.setColorAt(1.0, QColor(0x2a, 0x78, 0xd0));
    p.setBrush(glass);
    p.drawRect(QRectF(11.5, 11.5, 5, 4));
    p.drawLine(QPointF(14, 11.5), QPointF(14, 15.5));

    // Roof over everything, its eaves beyond the walls.
    const QPainterPath roofFill =
            polygonPath({QPointF(11, 1.5), QPointF(21, 10.5), QPointF(1, 10.5)});
    QLinearGradient red(0, 1.5, 0, 10.5);
    red.setColorAt(0.0, QColor(0xf2, 0x5a, 0x44));
    red.setColorAt(1.0, QColor(0xb4, 0x1a, 0x10));
    p.setBrush(red);
    p.setPen(QPen(QColor(0x70, 0x10, 0x08), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(roofFill);
}

void drawLogo(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0, 0, 32, 32));
    p.setBrush(QColor(0x44, 0x44, 0x44));
    p.drawRect(QRectF(1, 1, 30, 30));
    p.setBrush(Qt::black);
    p.drawRect(QRectF(3, 3, 26, 26));

    // Waves spreading from the lower-left corner.
    const QPointF corner(6.5, 25.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xa6, 0xd8, 0xff), 1.7, Qt::SolidLine, Qt::FlatCap));
    for (const qreal r : {6.5, 12.0, 17.5})
        p.drawArc(QRectF(corner.x() - r, corner.y() - r, 2 * r, 2 * r), 0, 90 * 16);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x7d, 0xe1));
    p.drawEllipse(corner, 2.2, 2.2);

    // A row of small marks along the bottom, like a scale.
    p.setBrush(QColor(0x90, 0x90, 0x90));
    for (int x = 10; x <= 27; x += 2)
        p.drawRect(QRectF(x, 27.5, 1, 1));
}

} // namespace

QImage Icons::exit()
{
    return Canvas::render(QSize(24, 24), drawExit);
}

QImage Icons::download()
{
    return Canvas::render(QSize(24, 24), drawDownload);
}

QImage Icons::info()
{
    return Canvas::render(QSize(24, 24), drawInfo);
}

QImage Icons::home()
{
    return Canvas::render(QSize(22, 22), drawHome);
}

QImage Icons::logo(int size)
{
    // Drawn on the 32-pixel grid and scaled, so every size shows the same tile.
    return Canvas::render(QSize(size, size), [size](QPainter &p) {
        p.scale(size / 32.0, size / 32.0);
        drawLogo(p);
    });
}
