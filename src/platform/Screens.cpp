/*
 * Finds the display under a point by testing each frame from screens(), in order, with
 * mouseInRect.
 */
#include "platform/Screens.h"

namespace platform {

Screens::~Screens() = default;

std::optional<Screen> Screens::screenContaining(QPointF point) const
{
    for (const Screen& screen : screens()) {
        if (mouseInRect(point, screen.frame))
            return screen;
    }
    return std::nullopt;
}

} // namespace platform
