#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QRegion>

// A rectangle with its top-left, top-right and bottom-left corners rounded and its
// bottom-right corner square (the user's chat bubbles). The radius is used as given, never
// limited to half the width or height.
class PartialRoundedRectangle {
public:
    explicit PartialRoundedRectangle(qreal radius = 0)
        : m_radius(radius)
    {
    }
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius) { m_radius = radius; }

    // The outline for `rect` (y grows downwards): fill it, stroke it or clip to it.
    QPainterPath path(const QRectF& rect) const;
    // The same outline as a widget mask for `rect`.
    QRegion mask(const QRect& rect) const;

private:
    qreal m_radius;
};
