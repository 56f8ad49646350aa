/*
 * Keeps the simulated desktop's running applications, their windows, the frontmost application,
 * the window in front and the keyboard focus. Activation goes through the owning platform to set
 * the accessibility fake's focused application, then hands the keyboard focus to
 * moveKeyboardFocus. That call applies it at once, or on a timer when a delay is set or another
 * change is waiting. didActivateApplication is emitted only when the frontmost pid actually
 * changes.
 */
#include "platform/fake/FakeWorkspace.h"

#include "core/Constants.h"
#include "platform/fake/FakePlatform.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace platform::fake {

FakeWorkspace::FakeWorkspace(FakePlatform& platform)
    : m_platform(platform), m_ownPid(static_cast<pid_t>(QCoreApplication::applicationPid()))
{
    // The program registers itself with its own pid, so it is running, frontmost and focused from
    // the start, with no focused window.
    RunningApplication own;
    own.processIdentifier = m_ownPid;
    own.bundleIdentifier = appBundleIdentifier();
    own.localizedName = appExecutableName();
    m_applications.insert(m_ownPid, own);
    m_frontmost = m_ownPid;
    m_keyboardFocus = m_ownPid;
}

FakeWorkspace::~FakeWorkspace() = default;

std::optional<RunningApplication> FakeWorkspace::frontmostApplication()
{
    if (!m_frontmost)
        return std::nullopt;
    return runningApplication(*m_frontmost);
}

std::optional<pid_t> FakeWorkspace::frontmostProcessIdentifier()
{
    return m_frontmost;
}

std::optional<RunningApplication> FakeWorkspace::runningApplication(pid_t pid)
{
    const auto it = m_applications.constFind(pid);
    if (it == m_applications.cend())
        return std::nullopt;
    return *it;
}

bool FakeWorkspace::activateApplication(pid_t pid)
{
    if (!isRunning(pid))
        return false;
    const QList<WindowID> windows = m_windows.value(pid);
    std::optional<WindowID> window;
    // Windows [A, B]: with B in front, B is kept; with another application's window in front, A,
    // the oldest, is chosen; with no windows, none.
    if (m_frontWindow && windows.contains(*m_frontWindow))
        window = m_frontWindow;
    else if (!windows.isEmpty())
        window = windows.first();
    // The focus moves even when the application is already in front; only the signal is skipped.
    m_platform.accessibility().setFocusedApplication(pid);
    moveKeyboardFocus(pid, window);
    m_frontWindow = window;
    if (m_frontmost == pid)
        return true; // already in front: the desktop reports no activation
    m_frontmost = pid;
    Q_EMIT didActivateApplication(pid);
    return true;
}

bool FakeWorkspace::activateWindow(WindowID window)
{
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        // Window ids are unique, so at most one pid holds the window. Windows added for a pid that
        // is not running are skipped.
        if (!it->contains(window) || !isRunning(it.key()))
            continue;
        const pid_t pid = it.key();
        m_platform.accessibility().setFocusedApplication(pid);
        moveKeyboardFocus(pid, window);
        m_frontWindow = window;
        if (m_frontmost != pid) {
            m_frontmost = pid;
            Q_EMIT didActivateApplication(pid);
        }
        return true;
    }
    return false;
}

void FakeWorkspace::ownWindowActivated()
{
    // The program's windows are not among the desktop's windows here: none is in front.
    m_frontWindow.reset();
    // The frontmost application and the accessibility focus are left as they are, and no signal is
    // emitted.
    moveKeyboardFocus(m_ownPid);
}

void FakeWorkspace::noWindowActive(bool keyboardFocusStays)
{
    // No signal is emitted for losing the frontmost application.
    m_frontmost.reset();
    m_frontWindow.reset();
    m_platform.accessibility().setFocusedApplication(std::nullopt);
    if (!keyboardFocusStays) {
        m_keyboardFocus.reset();
        m_keyboardFocusWindow.reset();
    }
}

WindowID FakeWorkspace::addWindow(pid_t pid)
{
    // Ids count up from the start value and are never reused, even after the application is
    // removed. The pid does not have to be running.
    const WindowID window = m_nextWindow++;
    m_windows[pid].append(window);
    return window;
}

void FakeWorkspace::moveKeyboardFocus(pid_t pid, std::optional<WindowID> window)
{
    // While a change is pending, even a zero delay goes through a timer instead of applying at
    // once. For example, with one change pending and delay 0, the next change is queued with a 0
    // ms timer.
    if (m_focusDelayMs <= 0 && m_pendingFocusChanges == 0) {
        m_keyboardFocus = pid;
        m_keyboardFocusWindow = window;
        return;
    }
    ++m_pendingFocusChanges;
    // A negative delay is taken as 0. Bound to this object, the timer does nothing once the
    // workspace is gone. An application that quit meanwhile leaves the focus nowhere.
    QTimer::singleShot(std::max(m_focusDelayMs, 0), this, [this, pid, window] {
        --m_pendingFocusChanges;
        const bool running = isRunning(pid);
        m_keyboardFocus = running ? std::optional<pid_t>(pid) : std::nullopt;
        m_keyboardFocusWindow = running ? window : std::nullopt;
    });
}

bool FakeWorkspace::openURL(const QUrl& url)
{
    // A failed open records nothing.
    if (!m_openURLSucceeds)
        return false;
    m_openedURLs.append(url);
    return true;
}

void FakeWorkspace::addApplication(const RunningApplication& application)
{
    // A pid already present is replaced, which is how an application is updated. The frontmost
    // application is untouched.
    m_applications.insert(application.processIdentifier, application);
}

void FakeWorkspace::removeApplication(pid_t pid)
{
    // The own pid is ignored, so the program stays running.
    if (pid == m_ownPid)
        return; // the program cannot quit under its own feet
    m_applications.remove(pid);
    if (m_frontmost == pid)
        m_frontmost.reset();
    if (m_keyboardFocus == pid) {
        m_keyboardFocus.reset();
        m_keyboardFocusWindow.reset();
    }
    // Checked before the pid's windows are removed below, while they can still be looked up.
    if (m_frontWindow && m_windows.value(pid).contains(*m_frontWindow))
        m_frontWindow.reset();
    m_windows.remove(pid);
    // The accessibility focus is cleared only when it was this application's.
    if (m_platform.accessibility().focusedApplication() == pid)
        m_platform.accessibility().setFocusedApplication(std::nullopt);
}

void FakeWorkspace::simulateWake()
{
    Q_EMIT didWake();
}

void FakeWorkspace::setCompositing(bool compositing)
{
    // Setting the same value again emits nothing.
    if (compositing == m_compositing)
        return;
    m_compositing = compositing;
    Q_EMIT compositingChanged(compositing);
}

} // namespace platform::fake
