#include "platform/x11/XConnection.h"

#include <QElapsedTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
// For the connection's resource mask, which Xlib keeps in its private display record.
#include <X11/Xlibint.h>

#include <poll.h>

#include <cstring>
#include <vector>

namespace platform::x11 {

namespace {
// The innermost open bracket of this thread. Each thread talks to the server on a connection of
// its own, and Xlib calls the error handler on the thread that reads the error, so an error is
// one of this thread's brackets' or none's.
thread_local ErrorTrap* t_innermostTrap = nullptr;

// The parent of `window`, and the root of its screen in `root`; false when the window is gone.
bool queryParent(Display* display, Window window, Window& parent, Window& root)
{
    Window* children = nullptr;
    unsigned int count = 0;
    parent = root = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    if (children)
        XFree(children);
    return true;
}
} // namespace

struct TrapAccess {
    static int handle(Display* display, XErrorEvent* event)
    {
        for (ErrorTrap* trap = t_innermostTrap; trap; trap = trap->m_previous) {
            if (trap->m_display == display && event->serial >= trap->m_firstRequest) {
                if (trap->m_error == 0)
                    trap->m_error = event->error_code;
                return 0;
            }
        }
        // An error outside any bracket: report it the way Xlib would, minus ending the process.
        char text[256] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        qWarning("X error outside a trap: %s (request %d)", text, int(event->request_code));
        return 0;
    }

    // The handler is the process's, one for all threads: a bracket that put back the handler it
    // found when it closed would take it from under another thread's open bracket.
    static void install()
    {
        static const bool installed = [] {
            XSetErrorHandler(&handle);
            return true;
        }();
        Q_UNUSED(installed);
    }
};

ErrorTrap::ErrorTrap(_XDisplay* display)
    : m_display(display), m_previous(t_innermostTrap), m_firstRequest(NextRequest(display))
{
    // No XSync here: an earlier request's error that comes in while the bracket is open is
    // known by its number. Each sync is a round trip to a server that may be busy drawing
    // another application; the selection's reads make a few dozen such calls for every key.
    TrapAccess::install();
    t_innermostTrap = this;
}

int ErrorTrap::finish()
{
    if (!m_finished) {
        m_finished = true;
        // Requests are answered in order: when the last one made has been answered, so have
        // all before it, with their errors.
        const unsigned long lastRequest = NextRequest(m_display) - 1;
        if (lastRequest >= m_firstRequest && LastKnownRequestProcessed(m_display) < lastRequest)
            XSync(m_display, False);
        Q_ASSERT(t_innermostTrap == this); // brackets close in the order they opened
        t_innermostTrap = m_previous;
    }
    return m_error;
}

ErrorTrap::~ErrorTrap()
{
    finish();
}

std::unique_ptr<XConnection> XConnection::open(QString* error)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        if (error)
            *error = QStringLiteral("cannot open the X display \"%1\"").arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        return nullptr;
    }
    return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::XConnection(_XDisplay* display) : m_display(display), m_root(DefaultRootWindow(display))
{
    // Answers to selection requests are delivered to a window of our own.
    m_selectionWindow = XCreateSimpleWindow(m_display, m_root, -10, -10, 1, 1, 0, 0, 0);
    int errorBase = 0;
    if (XFixesQueryExtension(m_display, &m_fixesEventBase, &errorBase)) {
        int major = 0, minor = 0;
        XFixesQueryVersion(m_display, &major, &minor);
    } else {
        m_fixesEventBase = -1;
    }
}

XConnection::~XConnection()
{
    if (m_selectionWindow)
        XDestroyWindow(m_display, m_selectionWindow);
    XCloseDisplay(m_display);
}

int XConnection::fd() const
{
    return ConnectionNumber(m_display);
}

XAtom XConnection::atom(const char* name)
{
    const QByteArray key(name);
    if (const auto it = m_atoms.constFind(key); it != m_atoms.cend())
        return *it;
    const XAtom value = XInternAtom(m_display, name, False);
    m_atoms.insert(key, value);
    return value;
}

std::optional<XConnection::Property> XConnection::property(XWindow window, const char* name, long maxLongs)
{
    if (!window)
        return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int status;
    {
        ErrorTrap trap(m_display);
        status = XGetWindowProperty(m_display, window, atom(name), 0, maxLongs, False, AnyPropertyType, &type,
                                    &format, &count, &after, &data);
        if (trap.finish() != 0)
            status = BadWindow;
    }
    if (status != Success || type == None) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    Property property;
    property.type = type;
    property.format = format;
    property.count = count;
    const int itemSize = format == 32 ? int(sizeof(long)) : format / 8;
    if (data) {
        property.data = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count) * itemSize);
        XFree(data);
    }
    return property;
}

std::optional<XWindow> XConnection::windowProperty(XWindow window, const char* name)
{
    const auto p = property(window, name, 1);
    if (!p || p->format != 32 || p->count < 1)
        return std::nullopt;
    return XWindow(*reinterpret_cast<const unsigned long*>(p->data.constData()));
}

std::optional<unsigned long> XConnection::cardinalProperty(XWindow window, const char* name)
{
    const auto p = property(window, name, 1);
    if (!p || p->format != 32 || p->count < 1)
        return std::nullopt;
    return *reinterpret_cast<const unsigned long*>(p->data.constData());
}

QList<unsigned long> XConnection::cardinalListProperty(XWindow window, const char* name, long maxLongs)
{
    QList<unsigned long> values;
    const auto p = property(window, name, maxLongs);
    if (!p || p->format != 32)
        return values;
    const auto* items = reinterpret_cast<const unsigned long*>(p->data.constData());
    values.reserve(qsizetype(p->count));
    for (unsigned long i = 0; i < p->count; ++i)
        values.append(items[i]);
    return values;
}

QString XConnection::stringProperty(XWindow window, const char* name)
{
    const auto p = property(window, name, 4096);
    if (!p || p->format != 8)
        return {};
    if (p->type == atom("UTF8_STRING"))
        return QString::fromUtf8(p->data);
    return QString::fromLatin1(p->data);
}

XWindow XConnection::activeWindow()
{
    return windowProperty(m_root, "_NET_ACTIVE_WINDOW").value_or(0);
}

XWindow XConnection::topLevelUnderPointer()
{
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(m_display, m_root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask))
        return 0;
    return child;
}

QList<XWindow> XConnection::clientWindows()
{
    return cardinalListProperty(m_root, "_NET_CLIENT_LIST", 4096);
}

pid_t XConnection::windowPid(XWindow window)
{
    return pid_t(cardinalProperty(window, "_NET_WM_PID").value_or(0));
}

XWindow XConnection::inputFocusWindow()
{
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(m_display, &focus, &revertTo);
    if (focus == None || focus == PointerRoot)
        return 0;
    return focus;
}

pid_t XConnection::inputFocusPid()
{
    Window focus = inputFocusWindow();
    if (!focus)
        return 0;
    // The focus is often on the client window itself, sometimes on a child of it (toolkits
    // that focus an inner window); the window manager's frame above it names no process.
    ErrorTrap trap(m_display);
    for (int depth = 0; focus && focus != m_root && depth < 64; ++depth) {
        if (const pid_t pid = windowPid(focus))
            return pid;
        Window parent = 0, rootReturn = 0;
        if (!queryParent(m_display, focus, parent, rootReturn))
            return 0;
        focus = parent;
    }
    return 0;
}

QStringList XConnection::windowClass(XWindow window)
{
    const auto p = property(window, "WM_CLASS", 256);
    if (!p || p->format != 8)
        return {};
    QStringList parts;
    for (const QByteArray& part : p->data.split('\0')) {
        if (!part.isEmpty())
            parts << QString::fromLocal8Bit(part);
    }
    return parts;
}

QString XConnection::windowTitle(XWindow window)
{
    const QString name = stringProperty(window, "_NET_WM_NAME");
    return name.isEmpty() ? stringProperty(window, "WM_NAME") : name;
}

bool XConnection::isInside(XWindow window, XWindow ancestor)
{
    ErrorTrap trap(m_display);
    for (int depth = 0; window && depth < 64; ++depth) {
        if (window == ancestor)
            return true;
        Window parent = 0, rootReturn = 0;
        if (!queryParent(m_display, window, parent, rootReturn) || parent == rootReturn || parent == 0)
            return false;
        window = parent;
    }
    return false;
}

std::optional<QRect> XConnection::windowGeometry(XWindow window)
{
    ErrorTrap trap(m_display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return std::nullopt;
    Window child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(m_display, window, m_root, 0, 0, &x, &y, &child))
        return std::nullopt;
    if (trap.finish() != 0)
        return std::nullopt;
    return QRect(x, y, attributes.width, attributes.height);
}

XConnection::SelectionOwnership XConnection::selectionOwnership(const char* selection)
{
    const Atom selectionAtom = atom(selection);
    auto it = m_ownership.find(selectionAtom);
    if (it == m_ownership.end()) {
        // Followed from the first question on; what happened before is one starting state.
        SelectionOwnership start;
        start.owner = XGetSelectionOwner(m_display, selectionAtom);
        if (m_fixesEventBase >= 0) {
            XFixesSelectSelectionInput(m_display, m_selectionWindow, selectionAtom,
                                       XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                           | XFixesSelectionClientCloseNotifyMask);
            XSync(m_display, False);
            start.owner = XGetSelectionOwner(m_display, selectionAtom);
        }
        it = m_ownership.insert(selectionAtom, start);
    }
    if (m_fixesEventBase < 0) {
        it->owner = XGetSelectionOwner(m_display, selectionAtom);
        return *it;
    }
    // The change events wait in Xlib's queue until asked for: nothing else reads them.
    XSync(m_display, False);
    XEvent event{};
    while (XCheckTypedEvent(m_display, m_fixesEventBase + XFixesSelectionNotify, &event)) {
        const auto* notify = reinterpret_cast<const XFixesSelectionNotifyEvent*>(&event);
        const auto changed = m_ownership.find(notify->selection);
        if (changed == m_ownership.end())
            continue;
        changed->owner = notify->subtype == XFixesSetSelectionOwnerNotify ? notify->owner : 0;
        changed->timestamp = notify->selection_timestamp;
        ++changed->changes;
    }
    return m_ownership.value(selectionAtom);
}

void XConnection::waitForEvents(int timeoutMs)
{
    if (timeoutMs <= 0)
        return;
    XFlush(m_display);
    pollfd pfd{ConnectionNumber(m_display), POLLIN, 0};
    poll(&pfd, 1, timeoutMs < 20 ? timeoutMs : 20); // (Xlibint.h defines min as a macro)
    XEventsQueued(m_display, QueuedAfterReading);
}

XWindow XConnection::topLevelOf(XWindow window)
{
    ErrorTrap trap(m_display);
    for (int depth = 0; window && depth < 64; ++depth) {
        Window parent = 0, rootReturn = 0;
        if (!queryParent(m_display, window, parent, rootReturn))
            return 0;
        if (parent == rootReturn || parent == 0)
            return window;
        window = parent;
    }
    return window;
}

bool XConnection::sameApplication(XWindow a, XWindow b)
{
    if (!a || !b)
        return false;
    if (a == b || isInside(a, b) || isInside(b, a))
        return true;
    // Every client on a server gets the same resource mask; the bits above it name the client.
    const unsigned long mask = m_display->resource_mask;
    if (clientBits(a, mask) == clientBits(b, mask))
        return true;
    const XWindow topA = topLevelOf(a);
    const XWindow topB = topLevelOf(b);
    const auto leaderOf = [this](XWindow window) { return windowProperty(window, "WM_CLIENT_LEADER").value_or(0); };
    const XWindow leaderA = leaderOf(topA);
    const XWindow leaderB = leaderOf(topB);
    if (leaderA && leaderA == leaderB)
        return true;
    const auto pidOf = [this](XWindow window, XWindow leader) {
        pid_t pid = windowPid(window);
        if (pid == 0 && leader)
            pid = windowPid(leader);
        return pid;
    };
    const pid_t pidA = pidOf(topA, leaderA);
    return pidA != 0 && pidA == pidOf(topB, leaderB);
}

std::optional<QString> XConnection::selectionText(const char* selection, XWindow ownerInside, int timeoutMs)
{
    const Window owner = XGetSelectionOwner(m_display, atom(selection));
    if (owner == None)
        return std::nullopt;
    if (ownerInside && !isInside(owner, ownerInside))
        return std::nullopt;
    return selectionTextOf(selection, owner, timeoutMs);
}

XConnection::Conversion XConnection::convertSelection(Atom selectionAtom, Atom type, int timeoutMs, Property* answer,
                                                     int format)
{
    const Atom target = atom("QUORBEL_SELECTION");
    // An answer to an earlier request that ran out of time may still be queued; it would be
    // taken for this one's.
    XEvent event{};
    XEventsQueued(m_display, QueuedAfterReading);
    while (XCheckTypedWindowEvent(m_display, m_selectionWindow, SelectionNotify, &event)) {
    }
    XDeleteProperty(m_display, m_selectionWindow, target);
    XConvertSelection(m_display, selectionAtom, type, target, m_selectionWindow, CurrentTime);
    XFlush(m_display);

    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (XCheckTypedWindowEvent(m_display, m_selectionWindow, SelectionNotify, &event)) {
            if (event.xselection.selection == selectionAtom && event.xselection.target == type)
                break;
            continue; // the late answer to another request
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return Conversion::silent; // the owner does not answer
        pollfd pfd{ConnectionNumber(m_display), POLLIN, 0};
        poll(&pfd, 1, int(left));
        XEventsQueued(m_display, QueuedAfterReading);
    }
    if (event.xselection.property == None)
        return Conversion::refused; // it cannot give this type
    std::optional<Property> p;
    // Selected before the property goes: the owner writes the first piece of a transfer in
    // pieces as soon as it sees it gone.
    XSelectInput(m_display, m_selectionWindow, PropertyChangeMask);
    p = property(m_selectionWindow, "QUORBEL_SELECTION", 1 << 22);
    XDeleteProperty(m_display, m_selectionWindow, target);
    XFlush(m_display);
    Conversion result = Conversion::answered;
    if (p && p->type == atom("INCR"))
        result = receiveInPieces(target, timeoutMs, p);
    XSelectInput(m_display, m_selectionWindow, NoEventMask);
    while (XCheckTypedWindowEvent(m_display, m_selectionWindow, PropertyNotify, &event)) {
    }
    if (result != Conversion::answered)
        return result;
    if (!p || p->format != format)
        return Conversion::refused;
    *answer = *p;
    return Conversion::answered;
}

XConnection::Conversion XConnection::receiveInPieces(Atom target, int timeoutMs, std::optional<Property>& answer)
{
    // Large answers come in pieces: each is a new value of the property, deleted to ask for
    // the next; an empty piece ends the transfer. The time limit counts from the last piece.
    QByteArray data;
    std::optional<Property> last;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        XEvent event{};
        if (XCheckTypedWindowEvent(m_display, m_selectionWindow, PropertyNotify, &event)) {
            if (event.xproperty.atom != target || event.xproperty.state != PropertyNewValue)
                continue;
            std::optional<Property> piece = property(m_selectionWindow, "QUORBEL_SELECTION", 1 << 22);
            XDeleteProperty(m_display, m_selectionWindow, target);
            XFlush(m_display);
            if (!piece)
                return Conversion::refused;
            if (piece->data.isEmpty())
                break;
            data += piece->data;
            last = std::move(piece);
            clock.restart();
            continue;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return Conversion::silent; // the owner stopped sending
        pollfd pfd{ConnectionNumber(m_display), POLLIN, 0};
        poll(&pfd, 1, int(left));
        XEventsQueued(m_display, QueuedAfterReading);
    }
    if (!last)
        return Conversion::refused;
    last->data = data;
    last->count = static_cast<unsigned long>(data.size());
    answer = std::move(last);
    return Conversion::answered;
}

std::optional<QString> XConnection::selectionTextOf(const char* selection, XWindow owner, int timeoutMs)
{
    const Atom selectionAtom = atom(selection);
    if (!owner)
        owner = XGetSelectionOwner(m_display, selectionAtom);
    if (owner == None)
        return std::nullopt;

    for (const Atom type : {atom("UTF8_STRING"), Atom(XA_STRING)}) {
        Property answer;
        switch (convertSelection(selectionAtom, type, timeoutMs, &answer)) {
        case Conversion::answered:
            return type == XA_STRING ? QString::fromLatin1(answer.data) : QString::fromUtf8(answer.data);
        case Conversion::refused:
            continue; // try the next type
        case Conversion::silent:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<XConnection::Property> XConnection::convertFrom(const char* selection, XWindow owner, const char* target,
                                                              int timeoutMs, int format, bool* silent)
{
    if (silent)
        *silent = false;
    const Atom selectionAtom = atom(selection);
    if (!owner)
        owner = XGetSelectionOwner(m_display, selectionAtom);
    if (owner == None)
        return std::nullopt;
    Property answer;
    switch (convertSelection(selectionAtom, atom(target), timeoutMs, &answer, format)) {
    case Conversion::answered:
        return answer;
    case Conversion::refused:
        return std::nullopt;
    case Conversion::silent:
        if (silent)
            *silent = true;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QByteArray> XConnection::selectionData(const char* selection, XWindow owner, const char* target,
                                                     int timeoutMs, bool* silent)
{
    const std::optional<Property> answer = convertFrom(selection, owner, target, timeoutMs, 8, silent);
    if (!answer)
        return std::nullopt;
    return answer->data;
}

std::optional<QStringList> XConnection::selectionTargets(const char* selection, XWindow owner, int timeoutMs,
                                                        bool* silent)
{
    const std::optional<Property> converted = convertFrom(selection, owner, "TARGETS", timeoutMs, 32, silent);
    if (!converted)
        return std::nullopt;
    const Property& answer = *converted;
    // Xlib hands 32-bit items back as longs.
    QList<Atom> atoms;
    const qsizetype count = answer.data.size() / qsizetype(sizeof(long));
    for (qsizetype i = 0; i < count; ++i) {
        long item = 0;
        std::memcpy(&item, answer.data.constData() + i * qsizetype(sizeof(long)), sizeof(long));
        if (item != 0)
            atoms.append(Atom(static_cast<unsigned long>(item)));
    }
    QStringList names;
    if (atoms.isEmpty())
        return names;
    std::vector<char*> raw(size_t(atoms.size()), nullptr);
    {
        // An atom the owner made up and the server does not know fails alone.
        ErrorTrap trap(m_display);
        XGetAtomNames(m_display, atoms.data(), int(atoms.size()), raw.data());
    }
    for (char* name : raw) {
        if (!name)
            continue;
        names << QString::fromLatin1(name);
        XFree(name);
    }
    return names;
}

} // namespace platform::x11
