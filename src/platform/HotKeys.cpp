#include "platform/HotKeys.h"

#include "platform/Application.h"
#include "platform/EventMonitors.h"
#include "platform/KeyEvents.h"
#include "platform/LoginItems.h"

namespace platform {

// Out-of-line destructors of the small interfaces, so each has one home for its vtable.
HotKeys::~HotKeys() = default;
Application::~Application() = default;
EventMonitors::~EventMonitors() = default;
KeyEvents::~KeyEvents() = default;
LoginItems::~LoginItems() = default;

QString takenByOtherProgramMessage(const KeyCombination& combination)
{
    return QStringLiteral("The shortcut %1 is already used by another program. Choose a different shortcut.")
        .arg(describeKeyCombination(combination.keyCode, combination.modifiers));
}

QString alreadyRegisteredMessage(const KeyCombination& combination)
{
    return QStringLiteral("The shortcut %1 is already assigned to another action. Choose a different shortcut.")
        .arg(describeKeyCombination(combination.keyCode, combination.modifiers));
}

} // namespace platform
