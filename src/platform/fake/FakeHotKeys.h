#pragma once

#include "platform/HotKeys.h"

#include <QHash>
#include <QList>
#include <QMap>

#include <memory>

namespace platform::fake {

// Global hot keys of the simulated desktop. Tests press combinations with trigger() and
// can let "another program" hold a combination, so that registering it fails.
class FakeHotKeys final : public HotKeys {
public:
    FakeHotKeys();
    ~FakeHotKeys() override;

    HotKeyRegistration registerHotKey(const KeyCombination& combination, std::function<void()> onKeyDown) override;
    bool unregisterHotKey(HotKeyId id) override;
    QString keyEquivalent(quint16 keyCode) const override;

    // ---- test control -------------------------------------------------------------------
    // The user presses the combination: its handler runs; false when none is registered.
    bool trigger(const KeyCombination& combination);
    void takeByOtherProgram(const KeyCombination& combination);
    void releaseByOtherProgram(const KeyCombination& combination);
    QList<KeyCombination> registeredCombinations() const;
    // While unavailable every registration fails with HotKeyError::unavailable.
    void setAvailable(bool available) { m_available = available; }
    // Overrides what the keyboard layout types for a key (the default is a US layout).
    void setKeyEquivalent(quint16 keyCode, const QString& text) { m_keyEquivalents.insert(keyCode, text); }

private:
    struct Registration {
        KeyCombination combination;
        std::shared_ptr<std::function<void()>> handler;
    };
    QMap<HotKeyId, Registration> m_registrations;
    QList<KeyCombination> m_takenByOthers;
    QHash<quint16, QString> m_keyEquivalents;
    HotKeyId m_nextId = 1;
    bool m_available = true;
};

} // namespace platform::fake
