/*
 * Keeps the screen list in memory. The main screen is an optional index into that list, with the
 * first screen as fallback, and the coordinate space uses the first screen's size at a settable Qt
 * origin.
 */
#include "platform/fake/FakeScreens.h"

namespace platform::fake {

FakeScreens::FakeScreens()
{
    Screen builtIn;
    builtIn.name = QStringLiteral("Built-in Display");
    builtIn.frame = QRectF(0, 0, 1440, 900);
    builtIn.visibleFrame = QRectF(0, 0, 1440, 875);
    m_screens = {builtIn};
}

FakeScreens::~FakeScreens() = default;

std::optional<Screen> FakeScreens::mainScreen() const
{
    if (m_screens.isEmpty())
        return std::nullopt;
    // An index out of range falls back to the first screen: index 3 with two screens gives screen
    // 0.
    if (m_mainIndex && *m_mainIndex >= 0 && *m_mainIndex < m_screens.size())
        return m_screens.at(*m_mainIndex);
    return m_screens.first();
}

CoordinateSpace FakeScreens::coordinateSpace() const
{
    if (m_screens.isEmpty())
        return CoordinateSpace();
    // Only the first screen's size is used, placed at the Qt origin, which is (0, 0) unless set.
    return CoordinateSpace(QRectF(m_primaryQtOrigin, m_screens.first().frame.size()));
}

void FakeScreens::setScreens(const QList<Screen>& screens)
{
    m_screens = screens;
    // Only an index past the new end is dropped; a negative one is kept, and mainScreen ignores
    // it.
    if (m_mainIndex && *m_mainIndex >= m_screens.size())
        m_mainIndex.reset();
}

} // namespace platform::fake
