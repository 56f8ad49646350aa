#pragma once

#include "toolbar/FloatingPanelDelegate.h"

#include <functional>

// A panel delegate that runs an action given by the panel's owner.
class PanelDelegate : public FloatingPanelDelegate {
public:
    // Runs before the panel is ordered out; nothing happens while it is unset.
    std::function<void()> beforePanelOrderOut;

    void beforeOrderOut() override;
};
