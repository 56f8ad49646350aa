#pragma once

#include <QString>
#include <functional>
#include <memory>

class SystemMenu;

// The connections between services that live on different floors of the program. Lower
// services announce (signals) or take functions; only the program's top connects them, in
// the order the launch gives.
namespace ServiceWiring {

// Connects what the services ask of each other: the bearer token of backend and gateway
// requests read from the signed-in session; the settings setters' login item and toolbar
// pause; the open-launcher request to the launcher panel; the reset's sign-out. Connecting
// again replaces the earlier connections (with the services' current instances).
void connectServices();

// The tray menu, its items connected to the services and rebuilt when the session, the
// settings, the toolbar's pause or the launcher's shortcut change. `openWindow` opens the
// program's window scenes by identifier.
std::unique_ptr<SystemMenu> makeSystemMenu(std::function<void(const QString& sceneId)> openWindow,
                                           bool showTrayIcon = true);

} // namespace ServiceWiring
