#pragma once

#include <QPointF>
#include <QRectF>

// The one place where screen coordinates change convention. Three conventions meet here:
// - screen coordinates of the program's logic (window frames, the pointer): origin at the
//   bottom-left corner of the primary screen, y growing upward;
// - accessibility coordinates (text bounds reported by other applications): origin at the
//   top-left corner of the primary screen, y growing downward;
// - Qt's global coordinates, used to place Qt windows: origin at the top-left corner of the
//   virtual desktop, y growing downward; the primary screen may sit anywhere in it.
namespace platform {

class CoordinateSpace {
public:
    // The primary screen's geometry in Qt's global coordinates.
    explicit CoordinateSpace(const QRectF& primaryScreenInQt = {}) : m_primary(primaryScreenInQt) {}

    QRectF primaryScreenInQt() const { return m_primary; }

    QPointF qtFromScreen(QPointF point) const;
    QRectF qtFromScreen(const QRectF& rect) const;
    QPointF screenFromQt(QPointF point) const;
    QRectF screenFromQt(const QRectF& rect) const;

    QPointF screenFromAccessibility(QPointF point) const;
    QRectF screenFromAccessibility(const QRectF& rect) const;
    QPointF accessibilityFromScreen(QPointF point) const;
    QRectF accessibilityFromScreen(const QRectF& rect) const;

    QPointF qtFromAccessibility(QPointF point) const;
    QRectF qtFromAccessibility(const QRectF& rect) const;
    QPointF accessibilityFromQt(QPointF point) const;
    QRectF accessibilityFromQt(const QRectF& rect) const;

private:
    QRectF m_primary;
};

// Whether the pointer at `point` is in `rect`. The left edge belongs to the rectangle, the
// right one does not. In screen coordinates (y up) the top edge (maximum y) belongs and the
// bottom edge (minimum y) does not, so a pointer on the border between two stacked screens
// is on the lower one; with `flipped` (y down) the minimum-y edge belongs and the maximum does not.
bool mouseInRect(QPointF point, const QRectF& rect, bool flipped = false);

} // namespace platform
