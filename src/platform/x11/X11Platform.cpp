/*
 * Builds the X11 platform by opening the X connection and the input source first. If either fails,
 * creation fails, and *error keeps the reason they gave. The other services are then constructed,
 * several of them holding references to the connection, workspace or screens, so the order of
 * construction matters. The services do not reach each other directly: create wires them together
 * with callbacks that capture the raw platform pointer, which therefore must outlive every object
 * it owns. The input object alone serves as event monitors, key events and hot keys.
 */
#include "platform/x11/X11Platform.h"

#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11CompositingWatch.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/XConnection.h"

namespace platform::x11 {

std::unique_ptr<X11Platform> X11Platform::create(QString* error)
{
    std::unique_ptr<X11Platform> platform(new X11Platform);
    platform->m_connection = XConnection::open(error);
    // Returning here destroys the half-built platform, whose destructor then resets pointers that
    // may still be null.
    if (!platform->m_connection)
        return nullptr;
    platform->m_input = X11Input::create(error);
    if (!platform->m_input)
        return nullptr;
    platform->m_screens = std::make_unique<X11Screens>();
    platform->m_workspace = std::make_unique<X11Workspace>(*platform->m_connection);
    // Built after the workspace and screens, because it keeps references to both.
    platform->m_accessibility =
        std::make_unique<X11Accessibility>(*platform->m_connection, *platform->m_workspace, *platform->m_screens);
    platform->m_pasteboard = std::make_unique<X11Pasteboard>();
    platform->m_application = std::make_unique<X11Application>(*platform->m_connection);
    platform->m_loginItems = std::make_unique<X11LoginItems>();
    // May be null, in which case setCompositing is never called by this function.
    platform->m_compositing = X11CompositingWatch::create();

    // The object behind the unique_ptr does not move when the pointer is returned, so this address
    // stays valid in every callback below.
    X11Platform* self = platform.get();
    if (self->m_compositing) {
        // The workspace gets the current state once here; later changes arrive through the
        // callback.
        self->m_workspace->setCompositing(self->m_compositing->isCompositing());
        self->m_compositing->changed = [self](bool compositing) { self->m_workspace->setCompositing(compositing); };
    }
    self->m_screens->focusedWindowFrame = [self]() -> std::optional<QRect> {
        const XWindow active = self->m_connection->activeWindow();
        // With no active window there is no frame to report, and window 0 is never queried.
        return active ? self->m_connection->windowGeometry(active) : std::nullopt;
    };
    self->m_input->pointerLocation = [self] { return self->m_screens->mouseLocation(); };
    self->m_input->isTrusted = [self] { return self->m_accessibility->trusted(); };
    self->m_input->userInput = [self](const Event& event) { self->m_accessibility->noteUserInput(event); };
    self->m_input->pointerPressed = [self] { self->m_accessibility->notePointerPress(); };
    self->m_accessibility->inputQueued = [self] { return self->m_input->hasQueuedInput(); };
    self->m_application->lastUserTime = [self] { return self->m_input->lastUserTime(); };
    self->m_application->pressCount = [self] { return self->m_input->pressCount(); };
    self->m_input->activeWindowChanged = [self](XWindow window) {
        self->m_workspace->activeWindowChanged(window);
        self->m_accessibility->activeWindowChanged();
    };
    return platform;
}

X11Platform::~X11Platform()
{
    // Accessibility first: it refers to the workspace, the screens and the connection.
    m_accessibility.reset();
    // The remaining members are destroyed after this body, in reverse declaration order, so the
    // connection goes last.
    m_input.reset();
}

Accessibility& X11Platform::accessibility() { return *m_accessibility; }
EventMonitors& X11Platform::eventMonitors() { return *m_input; }
KeyEvents& X11Platform::keyEvents() { return *m_input; }
Pasteboard& X11Platform::pasteboard() { return *m_pasteboard; }
Workspace& X11Platform::workspace() { return *m_workspace; }
Screens& X11Platform::screens() { return *m_screens; }
Application& X11Platform::application() { return *m_application; }
HotKeys& X11Platform::hotKeys() { return *m_input; }
LoginItems& X11Platform::loginItems() { return *m_loginItems; }

int X11Platform::deliveredEventCount() const
{
    // Forwards to the input object, which counts what the global monitors received.
    return m_input->deliveredEventCount();
}

} // namespace platform::x11
