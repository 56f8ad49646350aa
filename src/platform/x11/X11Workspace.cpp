/*
 * Answers questions about the applications and windows of an X11 desktop through the shared
 * connection: which process and window are frontmost or hold the keyboard focus, how to activate
 * one, and what identifier, name and icon an application shows. Process ids come from _NET_WM_PID
 * on the window manager's client windows. Identifiers and names are matched against installed
 * desktop entries, loaded once on first use and keyed by lower-cased id and StartupWMClass. Facts
 * gathered per window are cached for a limited age. Signals report compositing changes, resume
 * from sleep via logind, and changes of the active application fed in by the platform.
 */
#include "platform/x11/X11Desktop.h"

#include "core/Constants.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QStandardPaths>

#include <X11/Xlib.h>

#include <unistd.h>

namespace platform::x11 {

X11Workspace::X11Workspace(XConnection& connection) : m_connection(connection)
{
    // Without a reachable logind the program simply never hears of wake-ups.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    // Seeds the last pid, so the first activeWindowChanged for the application that is already
    // frontmost emits nothing.
    m_lastActivePid = frontmostPid();
}

X11Workspace::~X11Workspace() = default;

void X11Workspace::setCompositing(bool compositing)
{
    // Emits only on a real change, so repeated reports of the same state stay silent.
    if (compositing == m_compositing)
        return;
    m_compositing = compositing;
    Q_EMIT compositingChanged(compositing);
}

void X11Workspace::prepareForSleep(bool sleeping)
{
    // logind sends true before suspending and false after resuming; only the resume is reported.
    if (!sleeping)
        Q_EMIT didWake();
}

void X11Workspace::activeWindowChanged(XWindow window)
{
    const pid_t pid = window ? m_connection.windowPid(window) : 0;
    // A window without _NET_WM_PID yields 0 and is ignored, and so is a switch between windows of
    // one process: focus moving between two windows of pid 1200 keeps m_lastActivePid at 1200 and
    // emits nothing.
    if (pid == 0 || pid == m_lastActivePid)
        return;
    m_lastActivePid = pid;
    Q_EMIT didActivateApplication(pid);
}

pid_t X11Workspace::frontmostPid()
{
    const XWindow active = m_connection.activeWindow();
    return active ? m_connection.windowPid(active) : 0;
}

XWindow X11Workspace::windowOf(pid_t pid)
{
    const XWindow active = m_connection.activeWindow();
    // The active window is tried first, so for a process with several windows the one in use wins;
    // otherwise the first in _NET_CLIENT_LIST order is taken.
    if (active && m_connection.windowPid(active) == pid)
        return active;
    for (const XWindow window : m_connection.clientWindows()) {
        if (m_connection.windowPid(window) == pid)
            return window;
    }
    return 0;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    const pid_t pid = frontmostPid();
    if (pid == 0)
        return std::nullopt;
    return runningApplication(pid);
}

std::optional<pid_t> X11Workspace::frontmostProcessIdentifier()
{
    // Two reads of window properties, against the eight or more round trips, the window's
    // whole icon and (the first time) every desktop entry that the name and icon cost.
    const pid_t pid = frontmostPid();
    if (pid == 0)
        return std::nullopt;
    return pid;
}

std::optional<pid_t> X11Workspace::keyboardFocusProcessIdentifier()
{
    // The input focus itself, not _NET_ACTIVE_WINDOW: key strokes go where the focus is, and
    // a window manager may announce an activation before it has moved the focus.
    const pid_t pid = m_connection.inputFocusPid();
    if (pid == 0)
        return std::nullopt;
    return pid;
}

std::optional<RunningApplication> X11Workspace::runningApplication(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    RunningApplication application;
    application.processIdentifier = pid;
    // The program's own process is described from Qt's application name and icon, not from window
    // properties, so it needs no window.
    if (pid == getpid()) {
        application.bundleIdentifier = appBundleIdentifier();
        application.localizedName = QGuiApplication::applicationDisplayName();
        application.icon = QGuiApplication::windowIcon().pixmap(64).toImage();
        return application;
    }
    const XWindow window = windowOf(pid);
    if (!window)
        return std::nullopt;
    // Expired facts are dropped on every call before the lookup, so a cached answer is never older
    // than windowFactsMaxAgeMs.
    m_factsByWindow.removeIf([](const auto& entry) { return entry.value().age.elapsed() >= windowFactsMaxAgeMs; });
    // A hit counts only when the cached pid matches, so facts stored for a window id are not
    // handed out for a different process now on that id.
    if (const auto known = m_factsByWindow.constFind(window); known != m_factsByWindow.cend() && known->pid == pid)
        return known->application;
    const QString identifier = identifierOf(window);
    if (!identifier.isEmpty())
        application.bundleIdentifier = identifier;
    const std::optional<DesktopEntry> entry = entryFor(window);
    const QStringList wmClass = m_connection.windowClass(window);
    QString name = entry ? entry->name : QString();
    // The name falls back from the desktop entry's Name to the WM_CLASS class part, then to the
    // title; WM_CLASS "editor", "Editor" with no entry gives "Editor".
    if (name.isEmpty() && wmClass.size() >= 2)
        name = wmClass.at(1);
    if (name.isEmpty())
        name = m_connection.windowTitle(window);
    if (!name.isEmpty())
        application.localizedName = name;
    application.icon = iconOf(window);
    // Cached under the window, with its age timer started now for the expiry check above.
    WindowFacts facts{pid, application, {}};
    facts.age.start();
    m_factsByWindow.insert(window, facts);
    return application;
}

bool X11Workspace::activateApplication(pid_t pid)
{
    const XWindow window = windowOf(pid);
    if (!window)
        return false;
    return activateWindow(window);
}

std::optional<WindowID> X11Workspace::frontmostWindow()
{
    const XWindow active = m_connection.activeWindow();
    if (!active)
        return std::nullopt;
    return WindowID(active);
}

bool X11Workspace::activateWindow(WindowID window)
{
    if (!window)
        return false;
    Display* display = m_connection.display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = XWindow(window);
    event.xclient.message_type = m_connection.atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // a request on the user's behalf (a pager's)
    event.xclient.data.l[1] = CurrentTime;
    // Any X error raised while the request is handled makes the call return false; finish syncs
    // only when the answer is still outstanding.
    ErrorTrap trap(display);
    // Sent to the root with the redirect masks so the window manager, not the target window,
    // receives the request, as EWMH prescribes.
    XSendEvent(display, m_connection.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return trap.finish() == 0;
}

std::optional<WindowID> X11Workspace::keyboardFocusWindow()
{
    // The window manager's client window around the input focus: the focus is on the client
    // window itself or on a window inside it, never on the frame around it.
    const XWindow focus = m_connection.inputFocusWindow();
    if (!focus)
        return std::nullopt;
    // The first managed client, in _NET_CLIENT_LIST order, that contains the focus window is
    // returned.
    for (const XWindow client : m_connection.clientWindows()) {
        if (m_connection.isInside(focus, client))
            return WindowID(client);
    }
    return std::nullopt;
}

bool X11Workspace::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

QString X11Workspace::identifierOf(XWindow window)
{
    // Preference order: the GTK application id, then the matching desktop entry's id, then the
    // WM_CLASS instance part; an empty string when none is known.
    const QString gtkId = m_connection.stringProperty(window, "_GTK_APPLICATION_ID");
    if (!gtkId.isEmpty())
        return gtkId;
    if (const std::optional<DesktopEntry> entry = entryFor(window))
        return entry->id;
    const QStringList wmClass = m_connection.windowClass(window);
    return wmClass.isEmpty() ? QString() : wmClass.first();
}

void X11Workspace::loadDesktopEntries()
{
    // Loaded once per workspace, so entries installed later are not seen by this object.
    if (m_entriesLoaded)
        return;
    m_entriesLoaded = true;
    // The user's own entries come first and hide the system's of the same id.
    const QStringList directories = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& directory : directories) {
        // Sorted by name, so which entry wins a shared StartupWMClass does not depend on directory
        // order.
        const QStringList files = QDir(directory).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString& fileName : files) {
            DesktopEntry entry;
            // chopped(8) removes ".desktop": "org.example.Editor.desktop" gives the id
            // "org.example.Editor".
            entry.id = fileName.chopped(8);
            // Keyed by the lower-cased id, so a later directory's entry with the same id in any
            // letter case is skipped.
            if (m_entryById.contains(entry.id.toLower()))
                continue;
            QFile file(directory + QLatin1Char('/') + fileName);
            // Files larger than 1 << 20 bytes (1 MiB) are skipped unread.
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > (1 << 20))
                continue;
            QString wmClass;
            bool inEntry = false;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                // Each group header decides whether the following keys count, so only keys inside
                // [Desktop Entry] are taken. The last Name= wins, and localized Name[xx]= keys do
                // not match the prefix.
                if (line.startsWith(QLatin1Char('[')))
                    inEntry = line == QLatin1String("[Desktop Entry]");
                else if (inEntry && line.startsWith(QLatin1String("Name=")))
                    entry.name = line.mid(5);
                else if (inEntry && line.startsWith(QLatin1String("StartupWMClass=")))
                    wmClass = line.mid(15);
            }
            m_entryById.insert(entry.id.toLower(), entry);
            // The first entry to claim a StartupWMClass keeps it.
            if (!wmClass.isEmpty() && !m_entryByWmClass.contains(wmClass.toLower()))
                m_entryByWmClass.insert(wmClass.toLower(), entry);
        }
    }
}

std::optional<X11Workspace::DesktopEntry> X11Workspace::entryFor(XWindow window)
{
    loadDesktopEntries();
    const QStringList wmClass = m_connection.windowClass(window);
    // Keys are the class part then the instance part, lower-cased. A StartupWMClass match on
    // either key beats any id match.
    QStringList keys;
    if (wmClass.size() >= 2)
        keys << wmClass.at(1).toLower();
    if (!wmClass.isEmpty())
        keys << wmClass.first().toLower();
    for (const QString& key : std::as_const(keys)) {
        if (const auto it = m_entryByWmClass.constFind(key); it != m_entryByWmClass.cend())
            return *it;
    }
    for (const QString& key : std::as_const(keys)) {
        if (const auto it = m_entryById.constFind(key); it != m_entryById.cend())
            return *it;
    }
    return std::nullopt;
}

QImage X11Workspace::iconOf(XWindow window)
{
    // _NET_WM_ICON: width, height, then width × height ARGB pixels, for each size offered.
    const QList<unsigned long> data = m_connection.cardinalListProperty(window, "_NET_WM_ICON", 1 << 20);
    // Offset of the chosen icon's first pixel in data; -1 while none is chosen.
    qsizetype best = -1;
    unsigned long bestWidth = 0, bestHeight = 0;
    for (qsizetype i = 0; i + 2 <= data.size();) {
        const unsigned long width = data[i], height = data[i + 1];
        // Stops at the first malformed record (a zero side, a side over 1024, or more pixels than
        // remain), keeping any size chosen before it.
        if (width == 0 || height == 0 || width > 1024 || height > 1024
            || qsizetype(width * height) > data.size() - i - 2)
            break;
        // The largest size up to 128 pixels, else the smallest offered.
        const bool better = best < 0 || (width <= 128 && width > bestWidth) || (bestWidth > 128 && width < bestWidth);
        if (better) {
            best = i + 2;
            bestWidth = width;
            bestHeight = height;
        }
        // Skips the two header words and the pixels to reach the next record.
        i += 2 + qsizetype(width * height);
    }
    if (best < 0)
        return {};
    QImage image(int(bestWidth), int(bestHeight), QImage::Format_ARGB32);
    for (unsigned long y = 0; y < bestHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (unsigned long x = 0; x < bestWidth; ++x)
            line[x] = QRgb(data[best + qsizetype(y * bestWidth + x)] & 0xFFFFFFFFu);
    }
    return image;
}

} // namespace platform::x11
