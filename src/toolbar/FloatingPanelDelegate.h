#pragma once

// Told by a never-focused panel just before it is ordered out.
class FloatingPanelDelegate {
public:
    virtual ~FloatingPanelDelegate() = default;
    virtual void beforeOrderOut() = 0;
};
