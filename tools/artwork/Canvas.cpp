/*
 * Renders a picture on a transparent canvas eight times as large on each axis, then reduces every
 * 8 by 8 block of samples to one pixel with rounded integer division.
 */
#include "Canvas.h"

#include <QPainter>

#include <algorithm>

namespace {

// Samples per final pixel along each axis.
const int SUPERSAMPLE = 8;

// Needs `big` in a premultiplied 32-bit format and SUPERSAMPLE times `size` on both axes, as rows
// are read as QRgb without a bounds check.
QImage averageDown(const QImage &big, QSize size)
{
    const int samples = SUPERSAMPLE * SUPERSAMPLE;
    QImage out(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            int sumA = 0, sumR = 0, sumG = 0, sumB = 0;
            for (int sy = 0; sy < SUPERSAMPLE; ++sy) {
                const auto *row =
                        reinterpret_cast<const QRgb *>(big.constScanLine(y * SUPERSAMPLE + sy));
                for (int sx = 0; sx < SUPERSAMPLE; ++sx) {
                    const QRgb p = row[x * SUPERSAMPLE + sx];
                    sumA += qAlpha(p);
                    sumR += qRed(p);
                    sumG += qGreen(p);
                    sumB += qBlue(p);
                }
            }
            // The samples are premultiplied, so averaging them weighs each
            // colour by its coverage; only the result is unpremultiplied.
            const int a = (sumA + samples / 2) / samples;
            QRgb pixel = qRgba(0, 0, 0, 0);
            if (a > 0) {
                // With 32 of the 64 samples opaque at red 200 and the rest clear, a is 128, sumR
                // 6400, premul 100 and the result 199.
                const auto straight = [a, samples](int sum) {
                    const int premul = (sum + samples / 2) / samples;
                    return std::min(255, (premul * 255 + a / 2) / a);
                };
                pixel = qRgba(straight(sumR), straight(sumG), straight(sumB), a);
            }
            out.setPixel(x, y, pixel);
        }
    }
    return out;
}

} // namespace

QImage Canvas::render(QSize size, const std::function<void(QPainter &)> &draw)
{
    QImage big(size * SUPERSAMPLE, QImage::Format_ARGB32_Premultiplied);
    // A new QImage is uninitialised, and samples that `draw` leaves untouched must count as clear.
    big.fill(Qt::transparent);
    {
        // The inner block destroys the painter, which ends painting before the samples are read.
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.scale(SUPERSAMPLE, SUPERSAMPLE);
        draw(p);
    }
    return averageDown(big, size);
}
