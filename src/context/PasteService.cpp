#include "context/PasteService.h"

#include "platform/Platform.h"

PasteService& PasteService::shared()
{
    static PasteService* service = new PasteService;
    return *service;
}

void PasteService::paste(const QString& text)
{
    platform::Platform& desktop = platform::current();
    {
        const std::lock_guard lock(m_lock);
        desktop.pasteboard().clearContents();
        desktop.pasteboard().setString(text);
    }

    platform::KeyEvents& keys = desktop.keyEvents();
    std::optional<platform::KeyboardEvent> down = keys.createKeyboardEvent(platform::keycode::v, true);
    if (!down)
        return;
    down->flags = platform::modifier::command;
    // The mark keeps the program's own key stroke away from the selection monitor.
    down->sourceUserData = platform::ownEventMarker;
    keys.post(*down, platform::EventTapLocation::session);

    std::optional<platform::KeyboardEvent> up = keys.createKeyboardEvent(platform::keycode::v, false);
    if (!up)
        return;
    up->flags = platform::modifier::command;
    keys.post(*up, platform::EventTapLocation::session);
}
