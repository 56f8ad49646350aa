#pragma once

#include "platform/Events.h"

#include <QString>

#include <functional>
#include <optional>

namespace platform {

// A key with the modifiers that must be held. Only command, shift, control and option
// count; caps lock, numeric pad and function bits are ignored.
struct KeyCombination {
    quint16 keyCode = 0;
    ModifierFlags modifiers = 0;

    static constexpr ModifierFlags relevantModifiers =
        modifier::command | modifier::shift | modifier::control | modifier::option;
    KeyCombination normalized() const { return {keyCode, modifiers & relevantModifiers}; }
    friend bool operator==(const KeyCombination& a, const KeyCombination& b)
    {
        return a.keyCode == b.keyCode
            && (a.modifiers & relevantModifiers) == (b.modifiers & relevantModifiers);
    }
};

using HotKeyId = quint64;

enum class HotKeyError {
    none,
    takenByOtherProgram,   // another program holds the combination
    alreadyRegistered,     // this program registered it already
    unavailable,           // the desktop offers no global hot keys
};

// The outcome of a registration: an id to unregister with, or an error with a sentence
// that can be shown to the user as it is.
class HotKeyRegistration {
public:
    static HotKeyRegistration success(HotKeyId id) { return HotKeyRegistration(id, HotKeyError::none, {}); }
    static HotKeyRegistration failure(HotKeyError error, QString message)
    {
        return HotKeyRegistration(std::nullopt, error, std::move(message));
    }

    bool ok() const { return m_id.has_value(); }
    std::optional<HotKeyId> id() const { return m_id; }
    HotKeyError error() const { return m_error; }
    const QString& errorMessage() const { return m_message; }

private:
    HotKeyRegistration(std::optional<HotKeyId> id, HotKeyError error, QString message)
        : m_id(id), m_error(error), m_message(std::move(message)) {}
    std::optional<HotKeyId> m_id;
    HotKeyError m_error;
    QString m_message;
};

// The standard message for a combination another program holds; `shortcut` is its name
// (HotKeys::describe).
QString takenByOtherProgramMessage(const QString& shortcut);
// The standard message for a combination this program registered already.
QString alreadyRegisteredMessage(const QString& shortcut);

// System-wide keyboard shortcuts that work while any application is in front.
class HotKeys {
public:
    virtual ~HotKeys();

    // Calls `onKeyDown` on the main thread each time the combination is pressed;
    // HotKeyError::unavailable when the desktop offers no global hot keys.
    virtual HotKeyRegistration registerHotKey(const KeyCombination& combination, std::function<void()> onKeyDown) = 0;
    // Releases the combination; false for an unknown id.
    virtual bool unregisterHotKey(HotKeyId id) = 0;
    // The character the key types with the user's keyboard layout, for showing shortcuts
    // in menus; empty when the key types none or it cannot be told.
    virtual QString keyEquivalent(quint16 keyCode) const = 0;

    // The combination's name for the user, with the key the user's layout types:
    // describeKeyCombination with keyEquivalent.
    QString describe(const KeyCombination& combination) const;
};

} // namespace platform
