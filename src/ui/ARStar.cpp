/*
 * Builds a star outline by walking outer tips and inner vertices in turn around an ellipse, then
 * shifting the outline into the rectangle.
 */
#include "ui/ARStar.h"

#include <cmath>
#include <numbers>

int ARStar::vertexCount(double count)
{
    int n = int(std::trunc(2 * count));
    // A fractional count adds one vertex: 2.5 gives trunc(5) = 5 plus one, so 6, while 5 gives 10.
    if (count != std::round(count))
        ++n;
    return n;
}

QPainterPath ARStar::path(const QRectF& rect) const
{
    const double rx = rect.width() / 2;
    const double ry = rect.height() / 2;
    const double irx = rx * m_innerRatio * 0.5;
    const double iry = ry * m_innerRatio * 0.5;
    const double pi = std::numbers::pi;
    const int n = vertexCount(m_count);

    QPainterPath path;
    path.moveTo(rx * std::cos(-pi / 2), ry * std::sin(-pi / 2));
    double maxY = 0;
    for (int i = 0; i < n; ++i) {
        const double angle = -pi / 2 + i * pi / m_count;
        const bool tip = i % 2 == 0;
        const double x = (tip ? rx : irx) * std::cos(angle);
        const double y = (tip ? ry : iry) * std::sin(angle);
        path.lineTo(x, y);
        maxY = std::max(maxY, y);
    }
    path.closeSubpath();
    // Centred across; down so that the gaps above the top tip and below the lowest point match.
    path.translate(rx, ry + (ry - maxY) / 2);
    return path;
}
