#pragma once

#include <QPointF>

// Where the toolbar goes: a point in screen coordinates (y up), which side of it the panel
// takes, and how far the panel's near edge stays from it.
struct ToolbarAnchor {
    QPointF point;
    bool placeBelow = true;
    double gap = 20;
    friend bool operator==(const ToolbarAnchor&, const ToolbarAnchor&) = default;
};
