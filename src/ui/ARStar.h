#pragma once

#include <QPainterPath>
#include <QRectF>

// A star with `count` tips, the rating bar's item shape. The inner vertices lie at
// `innerRatio` × half the outer radius; the outline is centred in the rectangle's size.
class ARStar {
public:
    ARStar(double count = 5, double innerRatio = 1)
        : m_count(count)
        , m_innerRatio(innerRatio)
    {
    }
    double count() const { return m_count; }
    double innerRatio() const { return m_innerRatio; }

    // Only the rectangle's size is used: the outline starts at the origin.
    QPainterPath path(const QRectF& rect) const;
    // Tips and inner vertices: 2 × count, plus one when count is not whole.
    static int vertexCount(double count);

private:
    double m_count;
    double m_innerRatio;
};
