#include "platform/Coordinates.h"

namespace platform {

// Screen (y up from the primary's bottom) and accessibility (y down from the primary's top)
// share the x axis and mirror y about the primary screen's height.

QPointF CoordinateSpace::qtFromScreen(QPointF point) const
{
    return {m_primary.left() + point.x(), m_primary.top() + m_primary.height() - point.y()};
}

QRectF CoordinateSpace::qtFromScreen(const QRectF& rect) const
{
    // The rectangle's top edge in screen coordinates is its origin's y plus its height.
    const QPointF topLeft = qtFromScreen(QPointF(rect.x(), rect.y() + rect.height()));
    return {topLeft, rect.size()};
}

QPointF CoordinateSpace::screenFromQt(QPointF point) const
{
    return {point.x() - m_primary.left(), m_primary.top() + m_primary.height() - point.y()};
}

QRectF CoordinateSpace::screenFromQt(const QRectF& rect) const
{
    const QPointF bottomLeft = screenFromQt(QPointF(rect.x(), rect.y() + rect.height()));
    return {bottomLeft, rect.size()};
}

QPointF CoordinateSpace::screenFromAccessibility(QPointF point) const
{
    return {point.x(), m_primary.height() - point.y()};
}

QRectF CoordinateSpace::screenFromAccessibility(const QRectF& rect) const
{
    return {QPointF(rect.x(), m_primary.height() - rect.y() - rect.height()), rect.size()};
}

QPointF CoordinateSpace::accessibilityFromScreen(QPointF point) const
{
    return screenFromAccessibility(point); // the mirror is its own inverse
}

QRectF CoordinateSpace::accessibilityFromScreen(const QRectF& rect) const
{
    return screenFromAccessibility(rect);
}

QPointF CoordinateSpace::qtFromAccessibility(QPointF point) const
{
    return point + m_primary.topLeft();
}

QRectF CoordinateSpace::qtFromAccessibility(const QRectF& rect) const
{
    return rect.translated(m_primary.topLeft());
}

QPointF CoordinateSpace::accessibilityFromQt(QPointF point) const
{
    return point - m_primary.topLeft();
}

QRectF CoordinateSpace::accessibilityFromQt(const QRectF& rect) const
{
    return rect.translated(-m_primary.topLeft());
}

bool mouseInRect(QPointF point, const QRectF& rect, bool flipped)
{
    const double minX = rect.x(), maxX = rect.x() + rect.width();
    const double minY = rect.y(), maxY = rect.y() + rect.height();
    if (point.x() < minX || point.x() >= maxX)
        return false;
    return flipped ? (point.y() >= minY && point.y() < maxY) : (point.y() > minY && point.y() <= maxY);
}

} // namespace platform
