#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QMetaType>

namespace platform {

Workspace::Workspace(QObject* parent) : QObject(parent)
{
    // The signal's argument travels through queued connections and signal spies by name.
    qRegisterMetaType<pid_t>("pid_t");
}

Workspace::~Workspace() = default;

std::optional<bool> Workspace::keyboardFocusIsIn(WindowID window)
{
    if (const std::optional<WindowID> focus = keyboardFocusWindow())
        return *focus == window;
    if (keyboardFocusProcessIdentifier() == std::optional<pid_t>(pid_t(QCoreApplication::applicationPid())))
        return std::nullopt;
    return false;
}

} // namespace platform
