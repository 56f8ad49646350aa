#include "accessibility/TextSelectionManager.h"

#include "platform/Platform.h"

#include <memory>

namespace {
constexpr platform::EventMask selectionMonitorMask = 0x1446;
} // namespace

TextSelectionManager& TextSelectionManager::shared()
{
    static TextSelectionManager* manager = new TextSelectionManager;
    return *manager;
}

void TextSelectionManager::handleEvent(const platform::Event& event, EventState& state)
{
    // The program's own synthetic key events never count as the user's input.
    if (event.isOwnSyntheticEvent())
        return;
    ++m_handledEventCount;
    switch (event.type) {
    case platform::EventType::leftMouseDown:
        state.isLeftDown = true;
        state.lastLeftMouseDownTime = event.timestamp;
        state.lastLeftMouseDownLocation = event.locationInScreen;
        state.lastMouseEventType = event.type;
        break;
    case platform::EventType::leftMouseUp:
        state.isLeftDown = false;
        state.lastMouseEventType = event.type;
        break;
    case platform::EventType::leftMouseDragged:
        state.lastMouseEventType = event.type;
        break;
    default:
        break;
    }
}

void TextSelectionManager::installSelectionMonitor()
{
    removeSelectionMonitor();
    auto state = std::make_shared<EventState>();
    observer = platform::current().eventMonitors().addGlobalMonitor(
        selectionMonitorMask, [this, state](const platform::Event& event) { handleEvent(event, *state); });
}

void TextSelectionManager::removeSelectionMonitor()
{
    if (!observer)
        return;
    platform::current().eventMonitors().removeMonitor(*observer);
    observer.reset();
}
