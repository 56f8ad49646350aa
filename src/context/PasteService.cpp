#include "context/PasteService.h"

#include "core/Log.h"
#include "platform/Platform.h"

PasteService& PasteService::shared()
{
    static PasteService* service = new PasteService;
    return *service;
}

bool PasteService::paste(const QString& text)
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
        return false;
    down->flags = platform::modifier::command;
    // The mark keeps the program's own key stroke away from the selection monitor.
    down->sourceUserData = platform::ownEventMarker;
    if (!keys.post(*down, platform::EventTapLocation::session))
        return false;

    std::optional<platform::KeyboardEvent> up = keys.createKeyboardEvent(platform::keycode::v, false);
    if (!up)
        return true;
    up->flags = platform::modifier::command;
    keys.post(*up, platform::EventTapLocation::session);
    return true;
}

PasteService::Write PasteService::writeSelectedText(const platform::Element& element, const QString& text)
{
    const platform::AXError error = platform::current().accessibility().setAttributeValue(
        element, QString::fromLatin1(platform::ax::selectedText), platform::Value(text));
    switch (error) {
    case platform::AXError::success:
        return Write::written;
    case platform::AXError::illegalArgument:
    case platform::AXError::invalidElement:
    case platform::AXError::apiDisabled:
        QLOG_WARNING(QStringLiteral("The selection cannot be replaced: %1").arg(platform::toString(error)));
        return Write::failed;
    default:
        // The element is there and still holds its selection, but the application does not
        // take text through accessibility (or answered without taking it).
        QLOG_INFO(QStringLiteral("The text write was not taken (%1); the text goes in by a paste")
                      .arg(platform::toString(error)));
        return Write::notTaken;
    }
}

PasteService::Outcome PasteService::replaceSelectedText(const platform::Element& element, const QString& text)
{
    switch (writeSelectedText(element, text)) {
    case Write::written:
        return Outcome::written;
    case Write::failed:
        return Outcome::failed;
    case Write::notTaken:
        break;
    }
    if (paste(text))
        return Outcome::pasted;
    QLOG_WARNING(QStringLiteral("The selection cannot be replaced: the paste key stroke could not be posted"));
    return Outcome::failed;
}
