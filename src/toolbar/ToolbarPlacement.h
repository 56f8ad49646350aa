#pragma once

#include "platform/Screens.h"
#include "toolbar/ToolbarAnchor.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The geometry of placing the toolbar beside a selection: beside the selected text when the
// mouse made the selection and still rests at it, else beside the pointer; centred on that
// point, above or below it, and kept inside the visible frame of the screen that holds it.
// Pure: the screens and the pointer are given, nothing is read from the desktop.
class ToolbarPlacement {
public:
    // The pointer counts as "at the selection" closer than this.
    static constexpr double nearDistance = 40;
    static constexpr double selectionGap = 10;
    static constexpr double pointerGap = 20;

    // `screens` in the desktop's order (the primary one first), `mainScreen` the one with the
    // focused window, `mouseLocation` in screen coordinates.
    ToolbarPlacement(QList<platform::Screen> screens, std::optional<platform::Screen> mainScreen,
                     QPointF mouseLocation);
    // The same values read from the current desktop.
    static ToolbarPlacement current();

    // Accessibility coordinates (y down from the primary screen's top) to screen coordinates;
    // unchanged when there is no screen.
    QRectF flipRect(const QRectF& rect) const;

    // `rect` is the selection in screen coordinates.
    ToolbarAnchor toolbarAnchor(const std::optional<QRectF>& rect, bool isByMouse,
                                std::optional<bool> isScrollingUpward) const;

    // The panel's origin (bottom-left, screen coordinates) for a selection whose bounds are
    // `textBounds` in accessibility coordinates. None on a machine without any screen, where
    // the panel is best left where it is.
    std::optional<QPointF> toolbarOrigin(const QSizeF& panelSize, const std::optional<QRectF>& textBounds,
                                         bool isByMouse, std::optional<bool> isScrollingUpward) const;

    // The screen whose frame holds the point, else the main screen, else the first one.
    std::optional<platform::Screen> screenFor(QPointF point) const;

private:
    QList<platform::Screen> m_screens;
    std::optional<platform::Screen> m_mainScreen;
    QPointF m_mouse;
};
