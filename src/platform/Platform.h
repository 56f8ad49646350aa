#pragma once

#include "platform/Accessibility.h"
#include "platform/Application.h"
#include "platform/EventMonitors.h"
#include "platform/HotKeys.h"
#include "platform/KeyEvents.h"
#include "platform/LoginItems.h"
#include "platform/Pasteboard.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <QString>

#include <memory>

// Every desktop facility the program uses goes through this layer. The program's logic
// speaks one set of conventions (see Events.h, Accessibility.h, Coordinates.h); each
// backend translates between them and its desktop, and nowhere else does.
namespace platform {

class Platform {
public:
    virtual ~Platform();
    virtual Accessibility& accessibility() = 0;
    virtual EventMonitors& eventMonitors() = 0;
    virtual KeyEvents& keyEvents() = 0;
    virtual Pasteboard& pasteboard() = 0;
    virtual Workspace& workspace() = 0;
    virtual Screens& screens() = 0;
    virtual Application& application() = 0;
    virtual HotKeys& hotKeys() = 0;
    virtual LoginItems& loginItems() = 0;
    virtual QString name() const = 0; // "fake", "x11"
};

// The installed platform; installs the simulated desktop on first use when none was installed.
Platform& current();
// Replaces the current platform (start-up; tests). The previous one is destroyed, so
// nothing may keep references into it.
void install(std::unique_ptr<Platform> platform);
// The implementation for this session, chosen at start-up. Sets *warning (when given) to a
// sentence for the log when the program cannot reach the real desktop, else clears it.
std::unique_ptr<Platform> createDefault(QString* warning);

} // namespace platform
