#include "accessibility/DesktopScript.h"
#include "context/ActiveWindowMonitor.h"
#include "support/FakeDesktop.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using platform::Element;

namespace {

class ActiveWindowMonitorTest : public PlatformFake {
protected:
    struct Window {
        DesktopScript::App app;
        Element window;
        Element control;
    };

    // An application in front with a focused window titled `title` and a focused control.
    Window open(pid_t pid, const QString& id, const QString& title, const QString& role, const QString& value = {})
    {
        Window w;
        w.app = DesktopScript::launch(*desktop, pid, id, id);
        w.window = desktop->accessibility().createElement(pid, QStringLiteral("AXWindow"));
        desktop->accessibility().setAttribute(w.window, QStringLiteral("AXTitle"), platform::Value(title));
        desktop->accessibility().setFocusedWindow(pid, w.window);
        w.control = DesktopScript::focusControl(*desktop, w.app, role, value);
        return w;
    }
    // Lets the monitor's deferred updates run.
    void settle() { settleAccessibility(); }

    static std::optional<QString> bundleOf(const ActiveWindowMonitor& monitor)
    {
        return monitor.activeApplication() ? monitor.activeApplication()->bundleIdentifier : std::nullopt;
    }
};

TEST_F(ActiveWindowMonitorTest, FollowsApplicationsWindowsTitlesAndTextControls)
{
    const Window a = open(1001, QStringLiteral("org.example.A"), QStringLiteral("Doc A"), QStringLiteral("AXTextField"), QStringLiteral("alpha"));
    ActiveWindowMonitor monitor;
    EXPECT_EQ(bundleOf(monitor), QStringLiteral("org.example.A"));
    // The application's window and focus are read in the background.
    EXPECT_FALSE(monitor.activeWindow());
    settle();
    EXPECT_EQ(monitor.activeWindow(), a.window);
    EXPECT_EQ(monitor.windowTitle(), QStringLiteral("Doc A"));
    EXPECT_EQ(monitor.focusedWidget(), a.control);

    // Focus moves to a button, then to a text area: deferred to a later turn of the loop.
    const Element button = DesktopScript::focusControl(*desktop, a.app, QStringLiteral("AXButton"), std::nullopt);
    EXPECT_EQ(monitor.focusedWidget(), a.control);
    settle();
    EXPECT_FALSE(monitor.focusedWidget());
    const Element area = DesktopScript::focusControl(*desktop, a.app, QStringLiteral("AXTextArea"), QStringLiteral("body"));
    settle();
    EXPECT_EQ(monitor.focusedWidget(), area);
    (void)button;

    // The document is renamed.
    desktop->accessibility().setTitle(a.window, QStringLiteral("Doc A (edited)"));
    settle();
    EXPECT_EQ(monitor.windowTitle(), QStringLiteral("Doc A (edited)"));

    // Another window of A gets focus; the old window's title no longer counts.
    const Element second = desktop->accessibility().createElement(1001, QStringLiteral("AXWindow"));
    desktop->accessibility().setAttribute(second, QStringLiteral("AXTitle"), platform::Value(QStringLiteral("Second")));
    desktop->accessibility().setFocusedWindow(1001, second);
    settle();
    EXPECT_EQ(monitor.activeWindow(), second);
    EXPECT_EQ(monitor.windowTitle(), QStringLiteral("Second"));
    desktop->accessibility().setTitle(a.window, QStringLiteral("stale"));
    settle();
    EXPECT_EQ(monitor.windowTitle(), QStringLiteral("Second"));

    // A focused-window change that finds no window clears the window fields.
    desktop->accessibility().setFocusedWindow(1001, Element());
    settle();
    EXPECT_FALSE(monitor.activeWindow());
    EXPECT_FALSE(monitor.windowTitle());
}

TEST_F(ActiveWindowMonitorTest, SwitchingApplicationsRetargetsEverything)
{
    open(1001, QStringLiteral("org.example.A"), QStringLiteral("Doc A"), QStringLiteral("AXTextField"), QStringLiteral("alpha"));
    ActiveWindowMonitor monitor;
    const Window b = open(1002, QStringLiteral("org.example.B"), QStringLiteral("Doc B"), QStringLiteral("AXButton"));
    settle();
    EXPECT_EQ(bundleOf(monitor), QStringLiteral("org.example.B"));
    EXPECT_EQ(monitor.activeWindow(), b.window);
    EXPECT_EQ(monitor.windowTitle(), QStringLiteral("Doc B"));
    EXPECT_FALSE(monitor.focusedWidget());

    // One application observer and one window observer at a time.
    EXPECT_EQ(desktop->accessibility().liveObserverCount(), 2);
    EXPECT_EQ(desktop->accessibility().registrationCount(desktop->accessibility().applicationElement(1001),
                                                         QStringLiteral("AXFocusedUIElementChanged")), 0);
}

TEST_F(ActiveWindowMonitorTest, AnApplicationWithoutWindowOrFocusDoesNotInheritThePreviousOnes)
{
    open(1001, QStringLiteral("org.example.A"), QStringLiteral("Doc A"), QStringLiteral("AXTextField"), QStringLiteral("alpha"));
    ActiveWindowMonitor monitor;
    DesktopScript::launch(*desktop, 1003, QStringLiteral("org.example.Bare"), QStringLiteral("Bare"));
    settle();
    EXPECT_EQ(bundleOf(monitor), QStringLiteral("org.example.Bare"));
    EXPECT_FALSE(monitor.activeWindow());
    EXPECT_FALSE(monitor.windowTitle());
    EXPECT_FALSE(monitor.focusedWidget());
    EXPECT_EQ(desktop->accessibility().liveObserverCount(), 1);
}

TEST_F(ActiveWindowMonitorTest, TheProgramsOwnWindowsLeaveTheTrackedApplication)
{
    const Window a = open(1001, QStringLiteral("org.example.A"), QStringLiteral("Doc A"), QStringLiteral("AXTextField"), QStringLiteral("alpha"));
    ActiveWindowMonitor monitor;
    desktop->workspace().activateApplication(desktop->workspace().ownPid());
    settle();
    EXPECT_EQ(bundleOf(monitor), QStringLiteral("org.example.A"));
    EXPECT_EQ(monitor.focusedWidget(), a.control);
    EXPECT_EQ(monitor.windowTitle(), QStringLiteral("Doc A"));
}

TEST_F(ActiveWindowMonitorTest, TheProgramInFrontAtCreationIsTracked)
{
    ActiveWindowMonitor monitor; // the fake desktop starts with the program in front
    EXPECT_EQ(bundleOf(monitor), desktop->workspace().frontmostApplication()->bundleIdentifier);
}

// Trust is asked of the desktop, which may answer late: the monitor is created at once and
// starts on a yes (the application in front then, and every activation after), or stays idle
// on a no.
TEST_F(ActiveWindowMonitorTest, ALateTrustAnswerStartsOrIdlesTheMonitor)
{
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "yes" : "no");
        desktop->accessibility().setTrusted(trusted);
        desktop->accessibility().holdTrustAnswers();
        const pid_t pid = trusted ? 1001 : 2001; // each round its own applications
        open(pid, QStringLiteral("org.example.A"), QStringLiteral("Doc A"), QStringLiteral("AXTextField"), QStringLiteral("alpha"));
        ActiveWindowMonitor monitor;
        EXPECT_FALSE(monitor.activeApplication()) << "started before the answer";
        open(pid + 1, QStringLiteral("org.example.B"), QStringLiteral("Doc B"), QStringLiteral("AXTextArea"), QStringLiteral("beta"));
        desktop->accessibility().answerTrust();
        settle();
        EXPECT_EQ(bundleOf(monitor), trusted ? std::optional<QString>(QStringLiteral("org.example.B")) : std::nullopt);
        EXPECT_EQ(monitor.windowTitle(), trusted ? std::optional<QString>(QStringLiteral("Doc B")) : std::nullopt);
        const Window c = open(pid + 2, QStringLiteral("org.example.C"), QStringLiteral("Doc C"), QStringLiteral("AXTextField"), QStringLiteral("gamma"));
        settle();
        EXPECT_EQ(bundleOf(monitor), trusted ? std::optional<QString>(QStringLiteral("org.example.C")) : std::nullopt);
        EXPECT_EQ(monitor.focusedWidget(), trusted ? std::optional<Element>(c.control) : std::nullopt);
        EXPECT_EQ(desktop->accessibility().promptCount(), trusted ? 0 : 1);
    }
}

TEST_F(ActiveWindowMonitorTest, WithoutTrustAtCreationItStaysIdle)
{
    desktop->accessibility().setTrusted(false);
    ActiveWindowMonitor monitor;
    EXPECT_EQ(desktop->accessibility().promptCount(), 1);
    desktop->accessibility().setTrusted(true);
    open(1001, QStringLiteral("org.example.A"), QStringLiteral("Doc A"), QStringLiteral("AXTextField"), QStringLiteral("alpha"));
    settle();
    EXPECT_FALSE(monitor.activeApplication());
    EXPECT_FALSE(monitor.activeWindow());
    EXPECT_FALSE(monitor.focusedWidget());
    EXPECT_EQ(desktop->accessibility().promptCount(), 1);
}

TEST_F(ActiveWindowMonitorTest, PasswordFieldsAreNotTextControls)
{
    const Window a = open(1001, QStringLiteral("org.example.A"), QStringLiteral("Login"), QStringLiteral("AXTextField"), QStringLiteral("user"));
    ActiveWindowMonitor monitor;
    settle();
    ASSERT_EQ(monitor.focusedWidget(), a.control);
    const Element password = desktop->accessibility().createElement(1001, QStringLiteral("AXTextField"));
    desktop->accessibility().setAttribute(password, QStringLiteral("AXSubrole"), platform::Value(QStringLiteral("AXSecureTextField")));
    desktop->accessibility().setAttribute(password, QStringLiteral("AXValue"), platform::Value(QStringLiteral("hunter2")));
    desktop->accessibility().setFocusedElement(1001, password);
    settle();
    EXPECT_FALSE(monitor.focusedWidget());
}

// A browser asked for the clipboard the program owns (by the paste of an Insert) answers no
// accessibility call until it has it, and the program serves the clipboard on its main thread:
// the focus changes that Insert causes must be followed without a call that waits for the
// browser, and what the browser tells once it answers again is taken in.
TEST_F(ActiveWindowMonitorTest, AnApplicationThatDoesNotAnswerNeverHoldsUpTheMainThread)
{
    const Window a = open(1001, QStringLiteral("org.example.A"), QStringLiteral("Doc A"), QStringLiteral("AXTextField"), QStringLiteral("alpha"));
    open(1002, QStringLiteral("org.example.B"), QStringLiteral("Doc B"), QStringLiteral("AXTextField"), QStringLiteral("beta"));
    ActiveWindowMonitor monitor;
    settle();
    ASSERT_EQ(bundleOf(monitor), QStringLiteral("org.example.B"));

    platform::fake::FakeAccessibility& accessibility = desktop->accessibility();
    accessibility.setApplicationHangs(1001, true);
    // A comes to the front and changes its window, its focus and its window's title meanwhile.
    desktop->workspace().activateApplication(1001);
    const Element second = accessibility.createElement(1001, QStringLiteral("AXWindow"));
    accessibility.setAttribute(second, QStringLiteral("AXTitle"), platform::Value(QStringLiteral("Second")));
    accessibility.setFocusedWindow(1001, second);
    const Element area = DesktopScript::focusControl(*desktop, a.app, QStringLiteral("AXTextArea"), QStringLiteral("body"));
    accessibility.setTitle(second, QStringLiteral("Second (edited)"));
    settle();
    EXPECT_EQ(accessibility.callsWhileHung(), 0);
    EXPECT_EQ(bundleOf(monitor), QStringLiteral("org.example.A"));
    EXPECT_FALSE(monitor.activeWindow());
    EXPECT_FALSE(monitor.focusedWidget());
    EXPECT_GT(accessibility.pendingBackgroundReads(), 0);

    accessibility.setApplicationHangs(1001, false);
    settle();
    EXPECT_EQ(accessibility.callsWhileHung(), 0);
    EXPECT_EQ(monitor.activeWindow(), second);
    EXPECT_EQ(monitor.windowTitle(), QStringLiteral("Second (edited)"));
    EXPECT_EQ(monitor.focusedWidget(), area);
    EXPECT_EQ(accessibility.pendingBackgroundReads(), 0);
}

TEST_F(ActiveWindowMonitorTest, DeferredUpdatesForAMonitorThatIsGoneAreDropped)
{
    const Window a = open(1001, QStringLiteral("org.example.A"), QStringLiteral("Doc A"), QStringLiteral("AXTextField"), QStringLiteral("alpha"));
    auto monitor = std::make_unique<ActiveWindowMonitor>();
    desktop->accessibility().setTitle(a.window, QStringLiteral("renamed"));
    monitor.reset();
    settle(); // must not touch the destroyed monitor
    EXPECT_EQ(desktop->accessibility().liveObserverCount(), 0);
}

} // namespace
