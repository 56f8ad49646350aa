/*
 * Gives the platform interfaces their destructors and builds the user-facing name of a shortcut
 * and the refusal sentences shown when registering one fails.
 */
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

QString HotKeys::describe(const KeyCombination& combination) const
{
    // Normalizing first drops caps lock, numeric pad and function bits, so a combination held with
    // caps lock on is named like the same one without it.
    const KeyCombination normalized = combination.normalized();
    return describeKeyCombination(normalized.keyCode, normalized.modifiers, keyEquivalent(normalized.keyCode));
}

QString takenByOtherProgramMessage(const QString& shortcut)
{
    return QStringLiteral("The shortcut %1 is already used by another program. Choose a different shortcut.").arg(shortcut);
}

QString alreadyRegisteredMessage(const QString& shortcut)
{
    return QStringLiteral("The shortcut %1 is already assigned to another action. Choose a different shortcut.")
        .arg(shortcut);
}

} // namespace platform
