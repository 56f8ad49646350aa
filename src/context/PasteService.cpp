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

namespace {

PasteService::Write writeOf(platform::AXError error)
{
    switch (error) {
    case platform::AXError::success:
        return PasteService::Write::written;
    case platform::AXError::illegalArgument:
    case platform::AXError::invalidElement:
    case platform::AXError::apiDisabled:
        QLOG_WARNING(QStringLiteral("The selection cannot be replaced: %1").arg(platform::toString(error)));
        return PasteService::Write::failed;
    default:
        // The element is there and still holds its selection, but the application does not
        // take text through accessibility (or answered without taking it).
        QLOG_INFO(QStringLiteral("The text write was not taken (%1); the text goes in by a paste")
                      .arg(platform::toString(error)));
        return PasteService::Write::notTaken;
    }
}

} // namespace

void PasteService::writeSelectedText(const platform::Element& element, const QString& text, QObject* context,
                                     std::function<void(Write)> done)
{
    // The write waits for the application (and for its text to show the change): in the
    // background, so that the program keeps serving its windows and the selections it owns,
    // which the application may be asking for meanwhile.
    platform::current().accessibility().setAttributeValueInBackground(
        element, QString::fromLatin1(platform::ax::selectedText), platform::Value(text), context,
        [done = std::move(done)](platform::AXError error) { done(writeOf(error)); });
}

void PasteService::replaceSelectedText(const platform::Element& element, const QString& text, QObject* context,
                                       std::function<void(Outcome)> done)
{
    writeSelectedText(element, text, context, [this, text, done = std::move(done)](Write write) {
        switch (write) {
        case Write::written:
            done(Outcome::written);
            return;
        case Write::failed:
            done(Outcome::failed);
            return;
        case Write::notTaken:
            break;
        }
        if (paste(text)) {
            done(Outcome::pasted);
            return;
        }
        QLOG_WARNING(QStringLiteral("The selection cannot be replaced: the paste key stroke could not be posted"));
        done(Outcome::failed);
    });
}
