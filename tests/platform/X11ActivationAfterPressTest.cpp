// The application in front right after a press on a window that is not active: the window
// manager activates that window once it has handled the press, which may be long after the
// program saw it. The program asks in the background and keeps serving meanwhile; the answer
// is the application pressed on. Here the window manager is held still (stopped) for a while
// to make it late. Needs an X server with a window manager the test may stop and a session
// bus: run inside the private desktop session (ctest's e2e.x11_accessibility_events does);
// skipped where there is none.
#ifdef QUORBEL_HAVE_X11

#include "context/ActiveWindowMonitor.h"
#include "platform/fake/FakePlatform.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Platform.h"
#include "support/AwaitTrust.h"
#include "platform/EventMonitors.h"
#include "support/AccessibilityRegistry.h"
#include "support/AccessibleX11Desktop.h"
#include "support/Eventually.h"
#include "support/MainLoopPauses.h"
#include "support/StoppedProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QPoint>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using platform::AXResult;
using platform::Value;
using platform::x11::X11Accessibility;
using platform::x11::X11Platform;

namespace {

// One attribute read in the background, once it is answered.
AXResult<Value> readInBackground(platform::Accessibility& accessibility, const platform::Element& element,
                                 const QString& attribute)
{
    std::optional<AXResult<Value>> answer;
    accessibility.copyAttributeValuesInBackground(element, {attribute}, nullptr,
                                                  [&answer](const platform::Accessibility::AttributeResults& results) {
                                                      answer = results.value(0, platform::AXError::failure);
                                                  });
    EXPECT_TRUE(eventually::until([&answer] { return answer.has_value(); }));
    return answer.value_or(AXResult<Value>(platform::AXError::failure));
}

// Asks for the application in front in the background, as the program does; `answer` holds it
// once answered (a failure when the answer is empty).
void askFrontInBackground(platform::Accessibility& accessibility, std::optional<AXResult<Value>>& answer)
{
    accessibility.queryAttributesInBackground(
        accessibility.systemWideElement(),
        {platform::Accessibility::AttributeQuery::valueOf(QStringLiteral("AXFocusedApplication"))}, nullptr,
        [&answer](const platform::Accessibility::AttributeResults& results) {
            answer = results.isEmpty() ? AXResult<Value>(platform::AXError::failure) : results[0];
        });
}

// A process standing in for an application: its windows name it as theirs.
class StandInProcess {
public:
    StandInProcess()
    {
        m_process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        m_process.waitForStarted(30000);
    }
    ~StandInProcess()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    pid_t pid() const { return pid_t(m_process.processId()); }

private:
    QProcess m_process;
};

// A plain top-level window of the test's own connection, managed by the window manager,
// owned (by _NET_WM_PID) by the given process.
Window createWindow(Display* display, int x, int y, pid_t pid)
{
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 300, 200, 0, 0, WhitePixel(display, 0));
    const long value = pid;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(display, window, &hints);
    XMapWindow(display, window);
    XFlush(display);
    return window;
}

Window activeWindow(Display* display)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window active = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1)
        active = Window(reinterpret_cast<unsigned long*>(data)[0]);
    if (data)
        XFree(data);
    return active;
}

void activate(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the window manager does as asked
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

TEST(X11ActivationAfterPress, AWindowManagerThatActivatesLateLeavesTheMainThreadServing)
{
    const pid_t windowManager = qEnvironmentVariableIntValue("X11_SESSION_WM_PID");
    if (qEnvironmentVariableIsEmpty("DISPLAY") || windowManager <= 0)
        GTEST_SKIP() << "needs the private desktop session's window manager (ctest runs it in e2e.x11_accessibility_events)";
    const AccessibleX11Desktop desktop("e2e.x11_accessibility_events");
    if (!desktop.ready())
        return;
    auto& accessibility = desktop.accessibility();
    // Its own limit far beyond the delay: a loaded machine must not make the answer the old one.
    accessibility.setActivationAfterPressForTesting(120000);

    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(display);
    StandInProcess before, pressed;
    ASSERT_GT(before.pid(), 0);
    ASSERT_GT(pressed.pid(), 0);
    const Window pressedWindow = createWindow(display.get(), 700, 100, pressed.pid());
    const Window beforeWindow = createWindow(display.get(), 100, 100, before.pid());

    // Where the press lands; the delay of the window manager; whose application is read.
    struct Case {
        const char* name;
        QPoint at;
        bool onApplicationWindow;
    };
    const Case cases[] = {
        {"a press on an inactive application window", QPoint(850, 200), true},
        // Nothing is activated: the answer does not wait for the window manager at all.
        {"a press on the desktop", QPoint(1200, 700), false},
    };
    constexpr std::chrono::milliseconds delay(2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activate(display.get(), beforeWindow);
        EXPECT_EVENTUALLY(activeWindow(display.get()) == beforeWindow);
        const platform::Element systemWide = accessibility.systemWideElement();
        const auto front = [&] { return readInBackground(accessibility, systemWide, QStringLiteral("AXFocusedApplication")); };
        EXPECT_EVENTUALLY(front().ok() && *front() == Value(accessibility.applicationElement(before.pid())));

        // The application in front is asked as the program does, at the press.
        std::optional<AXResult<Value>> answer;
        bool asked = false;
        const auto token = desktop.platform().eventMonitors().addGlobalMonitor(
            platform::eventMask(platform::EventType::leftMouseDown), [&](const platform::Event&) {
                if (std::exchange(asked, true))
                    return;
                askFrontInBackground(accessibility, answer);
            });
        ASSERT_TRUE(token);

        // The longest pause of the main loop from the press to the answer.
        MainLoopPauses pauses(5, [&] { return asked && !answer; });
        pauses.start();

        {
            StoppedProcess stopped(windowManager);
            XTestFakeMotionEvent(display.get(), -1, c.at.x(), c.at.y(), CurrentTime);
            XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
            XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
            XFlush(display.get());
            EXPECT_EVENTUALLY(asked);
            if (c.onApplicationWindow) {
                stopped.resumeAfter(delay);
            } else {
                // Answered while the window manager is still stopped.
                EXPECT_EVENTUALLY(answer.has_value());
            }
            EXPECT_EVENTUALLY(answer.has_value());
        }
        desktop.platform().eventMonitors().removeMonitor(*token);
        pauses.stop();
        ASSERT_TRUE(answer && answer->ok());
        const pid_t expected = c.onApplicationWindow ? pressed.pid() : before.pid();
        EXPECT_EQ(**answer, Value(accessibility.applicationElement(expected)));
        if (c.onApplicationWindow) {
            EXPECT_EQ(activeWindow(display.get()), pressedWindow);
            EXPECT_LT(pauses.longestMs(), delay.count() / 3) << "the main loop stood still while the window manager was late";
        }
    }
}

// The registry names the application of each process; it is another process, asked the first
// time a process is in front (each time for one without AT-SPI, which it never names). While it
// does not answer, the main thread goes on; once it answers, the application read is the one in
// front.
TEST(X11ActivationAfterPress, ARegistryThatAnswersLateLeavesTheMainThreadServing)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("X11_SESSION_WM_PID"))
        GTEST_SKIP() << "needs the private desktop session (ctest runs it in e2e.x11_accessibility_events)";
    const AccessibleX11Desktop desktop("e2e.x11_accessibility_events");
    if (!desktop.ready())
        return;
    auto& accessibility = desktop.accessibility();
    const pid_t registry = registryProcess();
    ASSERT_GT(registry, 0);

    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(display);
    StandInProcess front;
    ASSERT_GT(front.pid(), 0);
    const Window window = createWindow(display.get(), 100, 100, front.pid());
    activate(display.get(), window);
    EXPECT_EVENTUALLY(activeWindow(display.get()) == window);
    EXPECT_EVENTUALLY(desktop.platform().workspace().frontmostProcessIdentifier() == std::optional<pid_t>(front.pid()));

    // A main thread that waits for the registry stands still for the whole stop; a busy machine
    // can hold up a turn for a good part of a second, which must not read as that.
    constexpr std::chrono::milliseconds delay(4000);
    for (const char* round : {"the first time", "asked again"}) {
        SCOPED_TRACE(round);
        std::optional<AXResult<Value>> answer;
        MainLoopPauses pauses(5);
        {
            StoppedProcess stopped(registry);
            stopped.resumeAfter(delay);
            pauses.start();
            askFrontInBackground(accessibility, answer);
            EXPECT_EVENTUALLY(stopped.resumed() && answer.has_value());
            const int turnsNow = pauses.turns();
            EXPECT_EVENTUALLY(pauses.turns() > turnsNow);
            pauses.stop();
        }
        EXPECT_LT(pauses.longestMs(), delay.count() / 2) << "the main loop stood still while the registry was stopped";
        ASSERT_TRUE(answer && answer->ok());
        EXPECT_EQ(**answer, Value(accessibility.applicationElement(front.pid())));
    }
}

// The window monitor finds the application element of each application brought to the front;
// with the registry stopped, it is made and follows activations without the main thread
// waiting, and once the registry answers it observes the application in front.
TEST(X11ActivationAfterPress, TheWindowMonitorFollowsActivationsWhileTheRegistryIsLate)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("X11_SESSION_WM_PID"))
        GTEST_SKIP() << "needs the private desktop session (ctest runs it in e2e.x11_accessibility_events)";
    QString error;
    std::unique_ptr<X11Platform> created = X11Platform::create(&error);
    if (!created)
        GTEST_SKIP() << qPrintable(error);
    X11Platform& desktop = *created;
    platform::install(std::move(created));
    struct BackToTheFake {
        ~BackToTheFake() { platform::install(std::make_unique<platform::fake::FakePlatform>()); }
    } backToTheFake;
    auto& accessibility = static_cast<X11Accessibility&>(desktop.accessibility());
    if (!accessibility.hasService())
        GTEST_SKIP() << "no accessibility bus in this session";
    ASSERT_TRUE(awaitTrust(accessibility));
    const pid_t registry = registryProcess();
    ASSERT_GT(registry, 0);

    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(display);
    StandInProcess first, second;
    const Window firstWindow = createWindow(display.get(), 100, 100, first.pid());
    const Window secondWindow = createWindow(display.get(), 700, 100, second.pid());
    activate(display.get(), firstWindow);
    EXPECT_EVENTUALLY(desktop.workspace().frontmostProcessIdentifier() == std::optional<pid_t>(first.pid()));

    // A main thread that waits for the registry stands still for the whole stop; a busy machine
    // can hold up a turn for a good part of a second, which must not read as that.
    constexpr std::chrono::milliseconds delay(4000);
    MainLoopPauses pauses(5);
    std::optional<ActiveWindowMonitor> monitor;
    {
        StoppedProcess stopped(registry);
        stopped.resumeAfter(delay);
        pauses.start();
        monitor.emplace();
        activate(display.get(), secondWindow);
        const auto frontIsSecond = [&] {
            return monitor->activeApplication() && monitor->activeApplication()->processIdentifier == second.pid();
        };
        EXPECT_EVENTUALLY(frontIsSecond() || stopped.resumed());
        EXPECT_EVENTUALLY(stopped.resumed());
        const int turnsNow = pauses.turns();
        EXPECT_EVENTUALLY(pauses.turns() > turnsNow);
        pauses.stop();
        EXPECT_EVENTUALLY(frontIsSecond());
    }
    EXPECT_LT(pauses.longestMs(), delay.count() / 2) << "the main loop stood still while the registry was stopped";
    // The application in front is observed: its window is read through it.
    EXPECT_EVENTUALLY(monitor->activeWindow().has_value());
    EXPECT_EQ(monitor->activeWindow(),
              readInBackground(accessibility, accessibility.applicationElement(second.pid()), QStringLiteral("AXFocusedWindow"))
                  ->toElement());
    monitor.reset();
}

// The window manager names no active window while it hands the focus over from one window to
// the next: _NET_ACTIVE_WINDOW goes to none, the input focus moves, then the next window is
// named. The application in front asked meanwhile is the one keys go to, never none: the one
// whose window holds the input focus, or, with the focus in no application's window, the one
// the window manager names next. Only a desktop that stays without an active window has no
// application in front. The window manager is held still and the hand-over made here, step by
// step.
TEST(X11ActivationAfterPress, NoActiveWindowDuringAHandOverIsNotNoApplication)
{
    const pid_t windowManager = qEnvironmentVariableIntValue("X11_SESSION_WM_PID");
    if (qEnvironmentVariableIsEmpty("DISPLAY") || windowManager <= 0)
        GTEST_SKIP() << "needs the private desktop session's window manager (ctest runs it in e2e.x11_accessibility_events)";
    const AccessibleX11Desktop desktop("e2e.x11_accessibility_events");
    if (!desktop.ready())
        return;
    auto& accessibility = desktop.accessibility();

    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(display);
    StandInProcess from, to;
    ASSERT_GT(from.pid(), 0);
    ASSERT_GT(to.pid(), 0);
    const Window fromWindow = createWindow(display.get(), 100, 100, from.pid());
    const Window toWindow = createWindow(display.get(), 700, 100, to.pid());
    activate(display.get(), fromWindow);
    EXPECT_EVENTUALLY(activeWindow(display.get()) == fromWindow);
    const Atom activeAtom = XInternAtom(display.get(), "_NET_ACTIVE_WINDOW", False);
    const auto nameActive = [&](Window window) {
        const long value = long(window);
        XChangeProperty(display.get(), DefaultRootWindow(display.get()), activeAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XFlush(display.get());
    };
    const auto focus = [&](Window window) {
        XSetInputFocus(display.get(), window, RevertToPointerRoot, CurrentTime);
        XSync(display.get(), False);
    };
    const auto applicationOf = [&](pid_t pid) { return Value(accessibility.applicationElement(pid)); };

    StoppedProcess stopped(windowManager);
    // Far beyond what a loaded machine may hold the test up: only the window manager decides.
    accessibility.setFrontHandOverForTesting(120000);
    {
        SCOPED_TRACE("the input focus already moved to the next window");
        nameActive(None);
        focus(toWindow);
        std::optional<AXResult<Value>> answer;
        askFrontInBackground(accessibility, answer);
        EXPECT_EVENTUALLY(answer.has_value());
        ASSERT_TRUE(answer && answer->ok());
        EXPECT_EQ(**answer, applicationOf(to.pid()));
    }
    {
        SCOPED_TRACE("the input focus in no window yet: the next window named is the answer");
        nameActive(None);
        focus(PointerRoot);
        std::optional<AXResult<Value>> answer;
        askFrontInBackground(accessibility, answer);
        // Nothing to tell yet: the answer waits, and the main loop goes on meanwhile.
        QElapsedTimer waited;
        waited.start();
        EXPECT_EVENTUALLY(waited.elapsed() >= 300);
        EXPECT_FALSE(answer.has_value());
        focus(fromWindow);
        nameActive(fromWindow);
        EXPECT_EVENTUALLY(answer.has_value());
        ASSERT_TRUE(answer && answer->ok());
        EXPECT_EQ(**answer, applicationOf(from.pid()));
    }
    {
        SCOPED_TRACE("no window named for good: no application in front");
        accessibility.setFrontHandOverForTesting(200);
        nameActive(None);
        focus(PointerRoot);
        std::optional<AXResult<Value>> answer;
        askFrontInBackground(accessibility, answer);
        EXPECT_EVENTUALLY(answer.has_value());
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok());
    }
    accessibility.setFrontHandOverForTesting(X11Accessibility::frontHandOverMs);
    stopped.resume();
    activate(display.get(), fromWindow);
    EXPECT_EVENTUALLY(activeWindow(display.get()) == fromWindow);
}

} // namespace

#endif // QUORBEL_HAVE_X11
