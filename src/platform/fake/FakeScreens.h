#pragma once

#include "platform/Screens.h"

namespace platform::fake {

// The simulated displays. By default one 1440 × 900 screen (a 25-point panel along its top
// edge) that Qt sees at its global origin; the pointer rests at (0, 0).
class FakeScreens final : public Screens {
public:
    FakeScreens();
    ~FakeScreens() override;

    QList<Screen> screens() const override { return m_screens; }
    std::optional<Screen> mainScreen() const override;
    QPointF mouseLocation() const override { return m_mouseLocation; }
    CoordinateSpace coordinateSpace() const override;

    // ---- test control -------------------------------------------------------------------
    // The first screen is the primary one; its frame should start at (0, 0).
    void setScreens(const QList<Screen>& screens);
    // The screen with the key window (an index into screens()); none: the primary one.
    void setMainScreenIndex(std::optional<int> index) { m_mainIndex = index; }
    void setMouseLocation(QPointF location) { m_mouseLocation = location; }
    // Where Qt's global coordinates put the primary screen's top-left corner.
    void setPrimaryQtOrigin(QPointF origin) { m_primaryQtOrigin = origin; }

private:
    QList<Screen> m_screens;
    std::optional<int> m_mainIndex;
    QPointF m_mouseLocation;
    QPointF m_primaryQtOrigin;
};

} // namespace platform::fake
