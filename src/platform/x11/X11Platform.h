#pragma once

#include "platform/Platform.h"

#include <memory>

namespace platform::x11 {

class XConnection;
class X11Input;
class X11Screens;
class X11Workspace;
class X11Accessibility;
class X11Pasteboard;
class X11Application;
class X11LoginItems;
class X11CompositingWatch;

// The real desktop on an X11 session: XInput2, XTest and XGrabKey for input, EWMH for
// windows, AT-SPI for accessibility, Qt for the clipboard and the screens.
class X11Platform final : public Platform {
public:
    // None (with *error set to the reason) when the X server cannot be used. Needs a
    // QGuiApplication on the "xcb" platform.
    static std::unique_ptr<X11Platform> create(QString* error);
    ~X11Platform() override;

    Accessibility& accessibility() override;
    EventMonitors& eventMonitors() override;
    KeyEvents& keyEvents() override;
    Pasteboard& pasteboard() override;
    Workspace& workspace() override;
    Screens& screens() override;
    Application& application() override;
    HotKeys& hotKeys() override;
    LoginItems& loginItems() override;
    QString name() const override { return QStringLiteral("x11"); }

    // Events the global monitors received so far (for diagnostics and tests).
    int deliveredEventCount() const;

private:
    X11Platform() = default;
    std::unique_ptr<XConnection> m_connection;
    std::unique_ptr<X11Input> m_input;
    std::unique_ptr<X11Screens> m_screens;
    std::unique_ptr<X11Workspace> m_workspace;
    std::unique_ptr<X11Accessibility> m_accessibility;
    std::unique_ptr<X11Pasteboard> m_pasteboard;
    std::unique_ptr<X11Application> m_application;
    std::unique_ptr<X11LoginItems> m_loginItems;
    std::unique_ptr<X11CompositingWatch> m_compositing;
};

} // namespace platform::x11
