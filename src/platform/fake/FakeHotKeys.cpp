/*
 * Simulates global hot keys: registrations are held in an ordered map under ids from a counter,
 * and a list of combinations held by "another program" blocks registering them. trigger looks up
 * the combination among the registrations and runs its handler through a copied shared_ptr.
 * keyEquivalent answers from test overrides before falling back to a US layout.
 */
#include "platform/fake/FakeHotKeys.h"

namespace platform::fake {

FakeHotKeys::FakeHotKeys() = default;
FakeHotKeys::~FakeHotKeys() = default;

HotKeyRegistration FakeHotKeys::registerHotKey(const KeyCombination& combination, std::function<void()> onKeyDown)
{
    // Checks run in a fixed order (unavailable, then taken by another program, then already
    // registered), so the first that applies decides the error.
    if (!m_available) {
        return HotKeyRegistration::failure(HotKeyError::unavailable,
                                           QStringLiteral("Global shortcuts are not available on this desktop."));
    }
    if (m_takenByOthers.contains(combination))
        return HotKeyRegistration::failure(HotKeyError::takenByOtherProgram, takenByOtherProgramMessage(describe(combination)));
    for (const Registration& registration : std::as_const(m_registrations)) {
        if (registration.combination == combination)
            return HotKeyRegistration::failure(HotKeyError::alreadyRegistered, alreadyRegisteredMessage(describe(combination)));
    }
    // Ids start at 1 and are never reused after unregistering.
    const HotKeyId id = m_nextId++;
    // The combination is stored normalized, and the handler is wrapped in a shared_ptr so trigger
    // can keep it alive.
    m_registrations.insert(id, {combination.normalized(), std::make_shared<std::function<void()>>(std::move(onKeyDown))});
    return HotKeyRegistration::success(id);
}

bool FakeHotKeys::unregisterHotKey(HotKeyId id)
{
    // False for an id that was never issued or is already removed.
    return m_registrations.remove(id) > 0;
}

QString FakeHotKeys::keyEquivalent(quint16 keyCode) const
{
    // A test override always wins over the US layout table.
    if (const auto it = m_keyEquivalents.constFind(keyCode); it != m_keyEquivalents.cend())
        return *it;
    return usLayoutCharacters(keyCode, false);
}

bool FakeHotKeys::trigger(const KeyCombination& combination)
{
    // The map iterates in ascending id order, so the earliest matching registration runs.
    for (const Registration& registration : std::as_const(m_registrations)) {
        if (registration.combination == combination) {
            // Held by copy: the handler may unregister itself.
            const std::shared_ptr<std::function<void()>> handler = registration.handler;
            // An empty handler is not called, but the press still counts as handled and returns
            // true.
            if (*handler)
                (*handler)();
            return true;
        }
    }
    return false;
}

void FakeHotKeys::takeByOtherProgram(const KeyCombination& combination)
{
    // The list never holds the same combination twice, so one release frees it.
    if (!m_takenByOthers.contains(combination))
        m_takenByOthers.append(combination);
}

void FakeHotKeys::releaseByOtherProgram(const KeyCombination& combination)
{
    m_takenByOthers.removeAll(combination);
}

QList<KeyCombination> FakeHotKeys::registeredCombinations() const
{
    QList<KeyCombination> combinations;
    // Returned in ascending id order, that is, registration order.
    for (const Registration& registration : m_registrations)
        combinations.append(registration.combination);
    return combinations;
}

} // namespace platform::fake
