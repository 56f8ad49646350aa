/*
 * Checks hot-key registration through HotKeys. A registered combination runs its handler each time
 * the fake desktop triggers it, until it is unregistered. A failed registration comes back as a
 * HotKeyRegistration holding an error code and a message that names the shortcut. Key equivalents
 * follow whatever layout the desktop reports.
 */
#include "support/FakeDesktop.h"

using namespace platform;

namespace {
const KeyCombination openLauncher{keycode::space, modifier::command | modifier::shift};
const KeyCombination proofread{keycode::p, modifier::command | modifier::shift};
} // namespace

TEST_F(PlatformFake, RegisteredHotKeyRunsUntilUnregistered)
{
    HotKeys& hotKeys = current().hotKeys();
    int opened = 0;
    const HotKeyRegistration registration = hotKeys.registerHotKey(openLauncher, [&] { ++opened; });
    ASSERT_TRUE(registration.ok());

    // Caps lock and the numeric-pad bit do not change which shortcut was pressed.
    EXPECT_TRUE(desktop->hotKeys().trigger({keycode::space, openLauncher.modifiers | modifier::capsLock}));
    EXPECT_FALSE(desktop->hotKeys().trigger({keycode::space, modifier::command})); // Shift missing
    EXPECT_EQ(opened, 1);

    // Unregistering returns true only for an id that is still registered, so the second call on
    // the same id returns false.
    EXPECT_TRUE(hotKeys.unregisterHotKey(*registration.id()));
    EXPECT_FALSE(hotKeys.unregisterHotKey(*registration.id()));
    EXPECT_FALSE(desktop->hotKeys().trigger(openLauncher));
    EXPECT_EQ(opened, 1);
}

TEST_F(PlatformFake, TakenCombinationsGiveAnErrorWithAClearMessage)
{
    HotKeys& hotKeys = current().hotKeys();
    desktop->hotKeys().takeByOtherProgram(openLauncher);

    const HotKeyRegistration taken = hotKeys.registerHotKey(openLauncher, [] {});
    EXPECT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(), HotKeyError::takenByOtherProgram);
    EXPECT_EQ(taken.errorMessage(),
              QStringLiteral("The shortcut Ctrl+Shift+Space is already used by another program. "
                             "Choose a different shortcut."));

    ASSERT_TRUE(hotKeys.registerHotKey(proofread, [] {}).ok());
    const HotKeyRegistration twice = hotKeys.registerHotKey(proofread, [] {});
    // Registering a combination this program already holds is its own error, separate from one
    // taken by another program.
    EXPECT_EQ(twice.error(), HotKeyError::alreadyRegistered);
    EXPECT_TRUE(twice.errorMessage().contains(QStringLiteral("Ctrl+Shift+P")));

    // Once the other program releases the combination, registering it succeeds.
    desktop->hotKeys().releaseByOtherProgram(openLauncher);
    EXPECT_TRUE(hotKeys.registerHotKey(openLauncher, [] {}).ok());

    desktop->hotKeys().setAvailable(false);
    const HotKeyRegistration none = hotKeys.registerHotKey({keycode::r, modifier::command}, [] {});
    // With hot keys unavailable, any registration fails with unavailable and still carries a
    // non-empty message.
    EXPECT_EQ(none.error(), HotKeyError::unavailable);
    EXPECT_FALSE(none.errorMessage().isEmpty());
}

TEST_F(PlatformFake, HandlerMayUnregisterItself)
{
    HotKeys& hotKeys = current().hotKeys();
    std::optional<HotKeyId> id;
    int calls = 0;
    // The handler unregisters its own id. id is assigned when registerHotKey returns, before any
    // trigger, so *id is set by the time the handler runs.
    id = hotKeys.registerHotKey(proofread, [&] {
        ++calls;
        hotKeys.unregisterHotKey(*id);
    }).id();
    EXPECT_TRUE(desktop->hotKeys().trigger(proofread));
    // The second trigger finds no registration, so the self-removal took effect at once.
    EXPECT_FALSE(desktop->hotKeys().trigger(proofread));
    EXPECT_EQ(calls, 1);
}

TEST_F(PlatformFake, KeyEquivalentsFollowTheLayout)
{
    EXPECT_EQ(current().hotKeys().keyEquivalent(keycode::space), QStringLiteral(" "));
    EXPECT_EQ(current().hotKeys().keyEquivalent(keycode::r), QStringLiteral("r"));
    // A modifier key such as Shift has no key equivalent and gives an empty string.
    EXPECT_EQ(current().hotKeys().keyEquivalent(keycode::shift), QString());
    desktop->hotKeys().setKeyEquivalent(keycode::z, QStringLiteral("y")); // a German layout
    EXPECT_EQ(current().hotKeys().keyEquivalent(keycode::z), QStringLiteral("y"));
}
