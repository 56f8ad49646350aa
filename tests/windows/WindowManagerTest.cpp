/*
 * Checks the scene identifiers and the shared WindowManager, which tracks windows whose object
 * name is a scene's raw value, or that are registered under a scene, or that become active. While
 * any tracked window is open, the fake desktop's application is set to the regular activation
 * policy and activated once; when the table empties, the policy falls back to accessory. The
 * fixture resets the manager around each test, because it is one instance shared by all of them.
 * The last two tests cover the screen under the pointer and the window a WindowAccessor reports.
 */
#include "support/Eventually.h"
#include "support/FakeDesktop.h"
#include "windows/FloatingPanel.h"
#include "windows/SceneID.h"
#include "windows/WindowManager.h"

#include <QTest>
#include <QWidget>
#include <memory>

using platform::Application;
using Policy = platform::Application::ActivationPolicy;

TEST(SceneIDTest, RawValuesRoundTripAndNothingElseIsAccepted)
{
    // The order must match allCases(), since the loop pairs them by index; a new scene needs its
    // raw value at the same position here.
    const QStringList raw = {"about", "feedback", "settings", "welcome", "signIn"};
    ASSERT_EQ(SceneIDInfo::allCases().size(), raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(SceneIDInfo::rawValue(SceneIDInfo::allCases().at(i)), raw.at(i));
        EXPECT_EQ(SceneIDInfo::fromRawValue(raw.at(i)), SceneIDInfo::allCases().at(i));
    }
    // Matching is exact: a different case, a leading space or a name that is no scene gives no
    // value.
    for (const char* other : {"SignIn", "signin", "", " welcome", "launcher"})
        EXPECT_FALSE(SceneIDInfo::fromRawValue(QString::fromLatin1(other))) << other;
}

class WindowManagerTest : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        // Without this reset, windows and policy left by an earlier test would show up in this
        // one's table.
        WindowManager::shared().resetForTesting();
    }
    void TearDown() override
    {
        WindowManager::shared().resetForTesting();
        PlatformFake::TearDown();
    }
    // The object name is what the manager reads to find the scene; the widget is neither shown nor
    // registered here.
    std::unique_ptr<QWidget> window(const QString& identifier)
    {
        auto widget = std::make_unique<QWidget>();
        widget->setObjectName(identifier);
        widget->resize(200, 100);
        return widget;
    }
    Policy policy() const { return desktop->application().activationPolicy(); }
};

TEST_F(WindowManagerTest, PolicyIsRegularWhileAnyTrackedWindowIsOpen)
{
    auto& manager = WindowManager::shared();
    auto settings = window(WindowManager::settingsWindowID());
    auto feedback = window("feedback");
    settings->show();
    feedback->show();

    manager.windowDidOpen(settings.get());
    EXPECT_EQ(policy(), Policy::regular);
    // Activation happens on the first tracked window only, so the count stays at one.
    EXPECT_EQ(desktop->application().activateCount(), 1);
    EXPECT_EQ(manager.openWindows().value(SceneID::settings), settings.get());

    manager.windowDidOpen(feedback.get());
    // Feedback is still open, so the policy stays regular; it changes only when the table is
    // empty.
    settings->close();
    EXPECT_EQ(policy(), Policy::regular);
    EXPECT_FALSE(manager.openWindows().contains(SceneID::settings));

    feedback->close();
    EXPECT_TRUE(manager.openWindows().isEmpty());
    EXPECT_EQ(policy(), Policy::accessory);
}

TEST_F(WindowManagerTest, UntrackedAndRepeatedActivationsChangeNothing)
{
    auto& manager = WindowManager::shared();
    desktop->application().setActivationPolicy(Policy::accessory);
    // Counting history entries, not reading the policy, also catches a write of the same value.
    const auto before = desktop->application().policyHistory().size();

    // The launcher panel and windows without a scene identifier are never tracked.
    FloatingPanel panel([](FloatingPanel*) { return new QWidget; }, {});
    auto plain = window("");
    auto wrongCase = window("SignIn");
    manager.windowDidOpen(&panel);
    manager.windowDidOpen(plain.get());
    manager.windowDidOpen(wrongCase.get());
    EXPECT_TRUE(manager.openWindows().isEmpty());
    EXPECT_EQ(desktop->application().policyHistory().size(), before);

    // Registered by its owner, then becoming key again: stored once, policy set once.
    auto welcome = window("welcome");
    welcome->show();
    manager.registerWindow(SceneID::welcome, welcome.get());
    manager.windowDidOpen(welcome.get());
    manager.windowDidOpen(welcome.get());
    // The second windowDidOpen for a window already stored adds no policy write.
    EXPECT_EQ(desktop->application().policyHistory().size(), before + 1);
    EXPECT_EQ(desktop->application().activateCount(), 1);
    EXPECT_EQ(manager.openWindows().size(), 1);
}

TEST_F(WindowManagerTest, ClosingAnUntrackedWindowDoesNotRecomputeThePolicy)
{
    auto& manager = WindowManager::shared();
    auto other = window("feedback");
    other->show();
    // The window has the manager as delegate but was never tracked, so its closing must not touch
    // the policy.
    manager.setDelegateOf(other.get());
    const auto before = desktop->application().policyHistory().size();
    other->close();
    EXPECT_EQ(desktop->application().policyHistory().size(), before);
}

TEST_F(WindowManagerTest, ADeletedWindowLeavesTheTable)
{
    auto& manager = WindowManager::shared();
    auto signIn = window("signIn");
    signIn->show();
    manager.registerWindow(SceneID::signIn, signIn.get());
    ASSERT_EQ(policy(), Policy::regular);
    // Destroying the widget without closing it still removes it and restores accessory.
    signIn.reset();
    EXPECT_TRUE(manager.openWindows().isEmpty());
    EXPECT_EQ(policy(), Policy::accessory);
}

TEST_F(WindowManagerTest, ActivatingAWindowTracksIt)
{
    auto feedback = window("feedback");
    feedback->show();
    // No windowDidOpen call: activation by itself is what gets the window tracked.
    feedback->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(feedback.get(), eventually::patienceMs));
    EXPECT_EQ(WindowManager::shared().openWindows().value(SceneID::feedback), feedback.get());
    EXPECT_EQ(policy(), Policy::regular);
}

TEST_F(WindowManagerTest, ScreenUnderMouseFollowsThePointer)
{
    const platform::Screen primary{"primary", {0, 0, 1440, 900}, {0, 0, 1440, 875}, 1.0};
    // Secondary covers x 1440 to 3360 and y -200 to 880, so (2000, 300) lies on it; (-50, 100)
    // lies left of both screens.
    const platform::Screen secondary{"secondary", {1440, -200, 1920, 1080}, {1440, -200, 1920, 1080}, 1.0};
    desktop->screens().setScreens({primary, secondary});

    desktop->screens().setMouseLocation({2000, 300});
    ASSERT_TRUE(screenUnderMouse());
    EXPECT_EQ(screenUnderMouse()->name, "secondary");

    desktop->screens().setMouseLocation({100, 100});
    EXPECT_EQ(screenUnderMouse()->name, "primary");

    desktop->screens().setMouseLocation({-50, 100});
    EXPECT_FALSE(screenUnderMouse());

    desktop->screens().setScreens({});
    EXPECT_FALSE(screenUnderMouse());
}

TEST_F(WindowManagerTest, WindowAccessorReportsItsWindowOnTheNextTurn)
{
    QWidget host;
    // The dummy pointer tells "callback not run yet" apart from a reported nullptr; it is never
    // dereferenced.
    QWidget* seen = reinterpret_cast<QWidget*>(1);
    auto* accessor = new WindowAccessor([&](QWidget* window) { seen = window; }, &host);
    Q_UNUSED(accessor);
    // The callback has not run during construction; it runs only once events are processed.
    EXPECT_EQ(seen, reinterpret_cast<QWidget*>(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, &host);

    QWidget* orphanSeen = reinterpret_cast<QWidget*>(1);
    // With no parent widget, the accessor reports nullptr.
    WindowAccessor orphan([&](QWidget* window) { orphanSeen = window; });
    QCoreApplication::processEvents();
    EXPECT_EQ(orphanSeen, nullptr);
}
