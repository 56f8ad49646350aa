/*
 * Computes the top-left corner for the floating toolbar from a snapshot of the screens and the
 * pointer. The selection's bounds are first flipped from accessibility coordinates into screen
 * coordinates. Then toolbarAnchor picks an anchor point, a side and a gap. toolbarOrigin centres
 * the panel horizontally on that anchor and clamps it inside the visible frame of the screen under
 * the anchor. current() takes the snapshot from the platform, and nothing changes after
 * construction.
 */
#include "toolbar/ToolbarPlacement.h"

#include "platform/Coordinates.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>

ToolbarPlacement::ToolbarPlacement(QList<platform::Screen> screens, std::optional<platform::Screen> mainScreen,
                                   QPointF mouseLocation)
    : m_screens(std::move(screens)), m_mainScreen(std::move(mainScreen)), m_mouse(mouseLocation)
{
}

ToolbarPlacement ToolbarPlacement::current()
{
    const platform::Screens& screens = platform::current().screens();
    return ToolbarPlacement(screens.screens(), screens.mainScreen(), screens.mouseLocation());
}

QRectF ToolbarPlacement::flipRect(const QRectF& rect) const
{
    // With no screens there is no reference height, so the rect passes through unchanged.
    if (m_screens.isEmpty())
        return rect;
    // The flip is measured against the first screen's size, so every rect is mirrored around that
    // screen's height.
    const QRectF primary = m_screens.first().frame;
    return platform::CoordinateSpace(QRectF(0, 0, primary.width(), primary.height())).screenFromAccessibility(rect);
}

ToolbarAnchor ToolbarPlacement::toolbarAnchor(const std::optional<QRectF>& rect, bool isByMouse,
                                              std::optional<bool> isScrollingUpward) const
{
    if (isByMouse && rect) {
        const double minX = rect->x(), maxX = rect->x() + rect->width();
        const double minY = rect->y(), maxY = rect->y() + rect->height();
        const QPointF nearest(std::clamp(m_mouse.x(), minX, maxX), std::clamp(m_mouse.y(), minY, maxY));
        const bool contains = m_mouse.x() >= minX && m_mouse.x() <= maxX && m_mouse.y() >= minY && m_mouse.y() <= maxY;
        const double distance = std::hypot(m_mouse.x() - nearest.x(), m_mouse.y() - nearest.y());
        // For example, with a rect spanning y 50..70 and the pointer at (200, 65), midY is 60. The
        // anchor becomes (200, 70), with placeBelow false and selectionGap as the gap.
        if (contains || distance < nearDistance) {
            const double midY = minY + rect->height() / 2;
            if (m_mouse.y() > midY)
                return {QPointF(m_mouse.x(), std::max(maxY, m_mouse.y())), false, selectionGap};
            return {QPointF(m_mouse.x(), std::min(minY, m_mouse.y())), true, selectionGap};
        }
    }
    // When the toolbar was not opened by the mouse, or the pointer is far from the text, the
    // anchor is the pointer itself. The panel goes below it unless scrolling is known to be
    // upward.
    return {m_mouse, !isScrollingUpward.value_or(false), pointerGap};
}

std::optional<platform::Screen> ToolbarPlacement::screenFor(QPointF point) const
{
    // The first screen containing the point wins. After that the main screen is tried, then the
    // first screen.
    for (const platform::Screen& screen : m_screens) {
        if (platform::mouseInRect(point, screen.frame))
            return screen;
    }
    if (m_mainScreen)
        return m_mainScreen;
    if (!m_screens.isEmpty())
        return m_screens.first();
    return std::nullopt;
}

std::optional<QPointF> ToolbarPlacement::toolbarOrigin(const QSizeF& panelSize, const std::optional<QRectF>& textBounds,
                                                       bool isByMouse, std::optional<bool> isScrollingUpward) const
{
    const std::optional<QRectF> rect = textBounds ? std::optional<QRectF>(flipRect(*textBounds)) : std::nullopt;
    const ToolbarAnchor anchor = toolbarAnchor(rect, isByMouse, isScrollingUpward);
    const double w = panelSize.width();
    const double h = panelSize.height();
    double originY = anchor.placeBelow ? anchor.point.y() - h - anchor.gap : anchor.point.y() + anchor.gap;
    const std::optional<platform::Screen> screen = screenFor(anchor.point);
    // This happens only when there are no screens and no main screen.
    if (!screen)
        return std::nullopt;
    double originX = anchor.point.x() - w / 2;

    const QRectF visible = screen->visibleFrame;
    const double minX = visible.x(), maxX = visible.x() + visible.width();
    const double minY = visible.y(), maxY = visible.y() + visible.height();
    // For example, with a visible x range of 0..1440, a width of 200 and an anchor x of 1400,
    // originX goes from 1300 to 1240. A panel wider than the visible frame keeps its left edge at
    // minX.
    if (originX < minX)
        originX = minX;
    else if (originX + w > maxX)
        originX = maxX - w;
    if (originY < minY)
        originY = minY;
    else if (originY + h > maxY)
        originY = maxY - h;
    return QPointF(originX, originY);
}
