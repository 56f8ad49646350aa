#pragma once

#include "platform/Coordinates.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace platform {

// One display, in screen coordinates (origin bottom-left of the primary screen, y up).
struct Screen {
    QString name;          // stable while the display stays connected; identifies the screen
    QRectF frame;          // the whole display
    QRectF visibleFrame;   // without panels and docks
    double devicePixelRatio = 1.0;
    friend bool operator==(const Screen&, const Screen&) = default;
};

class Screens {
public:
    virtual ~Screens();

    // Every display, the primary one first (its frame starts at 0, 0); empty when unknown.
    virtual QList<Screen> screens() const = 0;
    // The display that holds the window with keyboard focus, else the primary one;
    // none when there is no display.
    virtual std::optional<Screen> mainScreen() const = 0;
    // Where the pointer is now, in screen coordinates; (0, 0) when it cannot be told.
    virtual QPointF mouseLocation() const = 0;
    // How screen coordinates map onto Qt's; the identity on a 0 × 0 primary screen when unknown.
    virtual CoordinateSpace coordinateSpace() const = 0;

    // The first display whose frame holds `point` (see mouseInRect); none when none does.
    std::optional<Screen> screenContaining(QPointF point) const;
};

} // namespace platform
