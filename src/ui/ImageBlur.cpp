/*
 * Blurs an image by running a sliding box average along every row and then every column, three
 * times each. It works on premultiplied ARGB, so the four 8-bit channels of a pixel can be
 * averaged independently.
 */
#include "ui/ImageBlur.h"

#include <cmath>
#include <vector>

namespace ImageBlur {

namespace {
// One box pass along rows (horizontal) or columns, over the four premultiplied channels.
void boxPass(QImage& image, int r, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    std::vector<quint32> line(static_cast<size_t>(length));
    const int window = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        auto pixel = [&](int i) -> quint32& {
            return horizontal ? reinterpret_cast<quint32*>(image.scanLine(l))[i]
                              : reinterpret_cast<quint32*>(image.scanLine(i))[l];
        };
        // Copied first because the loop below overwrites pixels in place while the window still
        // needs their old values.
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = pixel(i);
        // Running per-channel sums of the window. Pixels past either end add nothing, but the
        // divisor stays the full window, so the edges fade toward transparent.
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const quint32 p = line[size_t(i)];
            for (int c = 0; c < 4; ++c)
                sum[c] += sign * int((p >> (8 * c)) & 0xff);
        };
        for (int i = -r; i <= r; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            quint32 out = 0;
            for (int c = 0; c < 4; ++c)
                out |= quint32(qBound(0, sum[c] / window, 255)) << (8 * c);
            pixel(i) = out;
            // Slides the window for the next pixel: drop the one leaving on the left and add the
            // one entering on the right.
            add(i - r, -1);
            add(i + r + 1, 1);
        }
    }
}
} // namespace

QImage blurred(const QImage& source, qreal radius)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0)
        return image;
    // Three box passes of this half-width approximate a Gaussian whose sigma is the radius.
    const int r = qMax(1, int(std::lround(radius * image.devicePixelRatio() * 0.8)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, r, true);
        boxPass(image, r, false);
    }
    return image;
}

} // namespace ImageBlur
