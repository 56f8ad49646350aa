/*
 * Exercises ShortcutManager and ShortcutRegistry against the fake desktop's hot key table and user
 * defaults. Each test starts from cleared defaults and a reset manager, so setup registers the
 * default shortcuts afresh. Shortcuts are recorded through the registry, which stores them under
 * "shortcut." plus the shortcut name and registers them at once. When the desktop refuses a
 * combination, the registry returns an error text instead. The manager reads the stored shortcuts
 * at setup and turns presses into its request signals. Menu key equivalents are derived from a
 * shortcut through the key character the fake keyboard layout reports.
 */
#include "context/ShortcutManager.h"
#include "core/UserDefaults.h"
#include "support/FakeDesktop.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using platform::KeyCombination;
namespace keycode = platform::keycode;
namespace modifier = platform::modifier;

namespace {

// Per the menu case below, this combination shows as Ctrl+Shift in portable key sequence text.
constexpr quint64 ctrlShift = modifier::command | modifier::shift;

class ShortcutManagerTest : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        // Without clearing, a shortcut recorded in one test would be read back by the next test's
        // setup.
        UserDefaults::standard().clear();
        ShortcutManager::shared().resetForTesting();
        // The listener is the context object, so the connection ends with the fixture and the
        // shared manager never calls a lambda whose captured fixture is gone.
        QObject::connect(&ShortcutManager::shared(), &ShortcutManager::openLauncherRequested, &listener,
                         [this] { ++launcherRequests; });
    }
    void TearDown() override
    {
        ShortcutManager::shared().resetForTesting();
        PlatformFake::TearDown();
    }
    // Returns whether some registered combination took the press; false means nothing is
    // registered for it.
    bool press(quint16 key, quint64 flags) { return desktop->hotKeys().trigger(KeyCombination{key, flags}); }
    // How often the launcher was asked for.
    int shows() const { return launcherRequests; }
    QObject listener;
    int launcherRequests = 0;
};

TEST_F(ShortcutManagerTest, DefaultsAreRegisteredAndDoTheirActions)
{
    ShortcutManager& manager = ShortcutManager::shared();
    QSignalSpy launcherShortcut(&manager, &ShortcutManager::openLauncherShortcutChanged);
    QSignalSpy translate(&manager, &ShortcutManager::translateAndReplaceRequested);
    QSignalSpy proofread(&manager, &ShortcutManager::proofreadRequested);
    manager.setup();

    // Setup publishes the launcher shortcut exactly once.
    EXPECT_EQ(launcherShortcut.count(), 1);
    EXPECT_EQ(manager.openLauncherShortcut(), (GlobalShortcut{keycode::space, ctrlShift}));
    EXPECT_EQ(manager.translateAndReplaceShortcut(), (GlobalShortcut{keycode::r, ctrlShift}));
    EXPECT_EQ(manager.proofreadShortcut(), (GlobalShortcut{keycode::p, ctrlShift}));
    EXPECT_EQ(desktop->hotKeys().registeredCombinations().size(), 3);

    const int before = shows();
    EXPECT_TRUE(press(keycode::space, ctrlShift));
    EXPECT_EQ(shows(), before + 1);

    // The replace actions run on a later turn of the main loop.
    EXPECT_TRUE(press(keycode::r, ctrlShift));
    EXPECT_TRUE(press(keycode::p, ctrlShift));
    // The replace requests are queued, so nothing has been emitted before the event loop turns.
    EXPECT_EQ(translate.count(), 0);
    EXPECT_EQ(proofread.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(translate.count(), 1);
    EXPECT_EQ(proofread.count(), 1);
}

TEST_F(ShortcutManagerTest, SetupTwiceRegistersOneSetOfHandlers)
{
    ShortcutManager& manager = ShortcutManager::shared();
    // A second setup must neither add registrations nor connect a second handler, or one press
    // would count twice.
    manager.setup();
    manager.setup();
    EXPECT_TRUE(manager.isSetUp());
    EXPECT_EQ(desktop->hotKeys().registeredCombinations().size(), 3);
    const int before = shows();
    press(keycode::space, ctrlShift);
    EXPECT_EQ(shows(), before + 1);
}

TEST_F(ShortcutManagerTest, ARecordedShortcutReplacesTheOldOneAndIsKept)
{
    ShortcutManager& manager = ShortcutManager::shared();
    manager.setup();
    const GlobalShortcut recorded{keycode::l, modifier::command | modifier::option};
    // An empty error text means the registration succeeded.
    EXPECT_TRUE(ShortcutRegistry::shared().setShortcut(GlobalShortcutName::openLauncher, recorded).isEmpty());

    const int before = shows();
    // The old default combination is no longer registered once the new one replaces it.
    EXPECT_FALSE(press(keycode::space, ctrlShift));
    EXPECT_TRUE(press(keycode::l, modifier::command | modifier::option));
    EXPECT_EQ(shows(), before + 1);
    // The stored form is the key code and the modifier flags in decimal, joined by a colon.
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("shortcut.openLauncher")),
              QString::number(keycode::l) + QLatin1Char(':') + QString::number(modifier::command | modifier::option));

    // Another start of the program picks it up.
    manager.resetForTesting();
    manager.setup();
    EXPECT_EQ(manager.openLauncherShortcut(), recorded);
    EXPECT_TRUE(press(keycode::l, modifier::command | modifier::option));
}

TEST_F(ShortcutManagerTest, AClearedShortcutIsNotRegistered)
{
    // The shortcut is cleared before setup, so only the other two defaults get registered.
    ShortcutRegistry::shared().setShortcut(GlobalShortcutName::openLauncher, std::nullopt);
    ShortcutManager& manager = ShortcutManager::shared();
    manager.setup();
    EXPECT_FALSE(manager.openLauncherShortcut());
    EXPECT_FALSE(press(keycode::space, ctrlShift));
    EXPECT_EQ(desktop->hotKeys().registeredCombinations().size(), 2);

    // Recording again brings it back without another setup.
    ShortcutRegistry::shared().setShortcut(GlobalShortcutName::openLauncher, GlobalShortcut{keycode::space, ctrlShift});
    EXPECT_TRUE(press(keycode::space, ctrlShift));
}

TEST_F(ShortcutManagerTest, StoredValuesThatCannotBeReadFallBackToTheDefault)
{
    LogCapture log;
    // Each value is rejected: no colon, no modifier part, non-numeric flags, a negative key code,
    // and a key code above the quint16 range that press uses.
    for (const char* stored : {"garbage", "49", "49:x", "-3:1179648", "70000:0"}) {
        UserDefaults::standard().setString(QStringLiteral("shortcut.proofread"), QString::fromLatin1(stored));
        EXPECT_EQ(GlobalShortcutName::proofread.recordedShortcut(), GlobalShortcutName::proofread.defaultShortcut) << stored;
    }
    // Each rejected value logs one warning naming the stored key.
    EXPECT_EQ(log.linesWith("WARNING", QStringLiteral("shortcut.proofread")).size(), 5);
}

TEST_F(ShortcutManagerTest, ACombinationHeldByAnotherProgramLeavesTheOthersWorking)
{
    LogCapture log;
    // The desktop refuses this one combination; setup logs it and still registers the other two.
    desktop->hotKeys().takeByOtherProgram(KeyCombination{keycode::r, ctrlShift});
    ShortcutManager::shared().setup();
    EXPECT_EQ(desktop->hotKeys().registeredCombinations().size(), 2);
    EXPECT_EQ(log.linesWith("WARNING", QStringLiteral("shortcut.translateAndReplace")).size(), 1);
    const int before = shows();
    EXPECT_TRUE(press(keycode::space, ctrlShift));
    EXPECT_EQ(shows(), before + 1);

    // The recorder hears why its choice does not work.
    const QString error = ShortcutRegistry::shared().setShortcut(GlobalShortcutName::proofread, GlobalShortcut{keycode::r, ctrlShift});
    EXPECT_TRUE(error.contains(QLatin1String("another program"))) << error.toStdString();
}

TEST_F(ShortcutManagerTest, MenuKeyEquivalents)
{
    struct Case {
        GlobalShortcut shortcut;
        std::optional<MenuKeyEquivalent> expected;
        QString sequence;
    };
    // This includes every modifier except function. The third case shows function is dropped from
    // the equivalent, while the other modifiers are kept.
    const quint64 all = modifier::capsLock | modifier::command | modifier::control | modifier::numericPad
        | modifier::option | modifier::shift;
    const QList<Case> cases = {
        {{keycode::space, ctrlShift}, MenuKeyEquivalent{QStringLiteral(" "), ctrlShift}, QStringLiteral("Ctrl+Shift+Space")},
        {{keycode::r, modifier::command | modifier::option}, MenuKeyEquivalent{QStringLiteral("r"), modifier::command | modifier::option},
         QStringLiteral("Ctrl+Alt+R")},
        {{keycode::p, all | modifier::function}, MenuKeyEquivalent{QStringLiteral("p"), all}, QStringLiteral("Meta+Ctrl+Alt+Shift+Num+P")},
        {{keycode::shift, modifier::command}, std::nullopt, QString()}, // a key that types nothing
    };
    for (const Case& testCase : cases) {
        const auto equivalent = ShortcutManager::menuKeyEquivalent(testCase.shortcut);
        EXPECT_EQ(equivalent, testCase.expected) << testCase.shortcut.keyCode;
        if (equivalent) {
            EXPECT_EQ(equivalent->keySequence().toString(QKeySequence::PortableText), testCase.sequence);
        }
    }
    // The user's keyboard layout decides the character; one that types none gives no equivalent.
    desktop->hotKeys().setKeyEquivalent(keycode::r, QStringLiteral("к"));
    EXPECT_EQ(ShortcutManager::menuKeyEquivalent({keycode::r, ctrlShift})->key, QStringLiteral("к"));
    desktop->hotKeys().setKeyEquivalent(keycode::r, QString());
    EXPECT_FALSE(ShortcutManager::menuKeyEquivalent({keycode::r, ctrlShift}));
}

TEST_F(ShortcutManagerTest, WritingTheLauncherShortcutOnlyPublishes)
{
    ShortcutManager& manager = ShortcutManager::shared();
    manager.setup();
    QSignalSpy spy(&manager, &ShortcutManager::openLauncherShortcutChanged);
    // Setting the launcher shortcut emits the change and stores the value, but the hot key stays
    // registered.
    manager.setOpenLauncherShortcut(std::nullopt);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(manager.openLauncherShortcut());
    EXPECT_TRUE(press(keycode::space, ctrlShift)); // the registration is the recorder's business
}

TEST_F(ShortcutManagerTest, OpenLauncherHandlerShowsTheLauncher)
{
    const int before = shows();
    // The static handler emits the launcher request even without setup.
    ShortcutManager::openLauncherHandler();
    EXPECT_EQ(shows(), before + 1);
}

} // namespace
