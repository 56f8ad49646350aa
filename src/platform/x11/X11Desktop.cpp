#include "platform/x11/X11Desktop.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QMutex>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QWindow>

#include <memory>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// X's event-type macro would replace QEvent::Expose; this file needs only Qt's.
#undef Expose

namespace platform::x11 {

// ---- screens ------------------------------------------------------------------------------

namespace {
double primaryRatio()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->devicePixelRatio() : 1.0;
}
} // namespace

CoordinateSpace X11Screens::coordinateSpace() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? CoordinateSpace(QRectF(primary->geometry())) : CoordinateSpace();
}

QList<Screen> X11Screens::screens() const
{
    QList<Screen> list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return list;
    const CoordinateSpace space = coordinateSpace();
    QList<QScreen*> ordered = QGuiApplication::screens();
    ordered.removeAll(const_cast<QScreen*>(primary));
    ordered.prepend(const_cast<QScreen*>(primary));
    for (const QScreen* screen : std::as_const(ordered)) {
        Screen entry;
        entry.name = screen->name();
        entry.frame = space.screenFromQt(QRectF(screen->geometry()));
        entry.visibleFrame = space.screenFromQt(QRectF(screen->availableGeometry()));
        entry.devicePixelRatio = screen->devicePixelRatio();
        list.append(entry);
    }
    return list;
}

std::optional<Screen> X11Screens::mainScreen() const
{
    const QList<Screen> all = screens();
    if (all.isEmpty())
        return std::nullopt;
    if (focusedWindowFrame) {
        if (const std::optional<QRect> frame = focusedWindowFrame()) {
            const QPointF centre = screenFromRoot(QRectF(*frame).center());
            if (const auto containing = screenContaining(centre))
                return containing;
        }
    }
    return all.first();
}

QPointF X11Screens::mouseLocation() const
{
    return coordinateSpace().screenFromQt(QPointF(QCursor::pos()));
}

// Qt's global coordinates are the X root's divided by the device pixel ratio.
QPointF X11Screens::screenFromRoot(QPointF root) const
{
    return coordinateSpace().screenFromQt(root / primaryRatio());
}

QRectF X11Screens::accessibilityFromRoot(const QRectF& root) const
{
    const double ratio = primaryRatio();
    const QRectF qt(root.topLeft() / ratio, root.size() / ratio);
    return coordinateSpace().accessibilityFromQt(qt);
}

QPointF X11Screens::rootFromAccessibility(QPointF point) const
{
    return coordinateSpace().qtFromAccessibility(point) * primaryRatio();
}

// ---- pasteboard ---------------------------------------------------------------------------

// Reads the CLIPBOARD on its own X connection, opened at its first read; used by one read at a
// time.
class X11Pasteboard::Reader final {
public:
    PasteboardText read()
    {
        if (!openConnection())
            return {};
        XConnection& connection = *m_connection;
        // One owner for both reads: the text of a newer owner is not taken for an older one's.
        const XWindow owner = XGetSelectionOwner(connection.display(), connection.atom("CLIPBOARD"));
        if (!owner)
            return {};
        // The secret mark first: a secret's text is never fetched at all.
        bool silent = false;
        const std::optional<QByteArray> hint =
            connection.selectionData("CLIPBOARD", owner, passwordManagerHintType.toLatin1().constData(),
                                     backgroundReadTimeoutMs, &silent);
        if (silent)
            return {};
        if (hint && hint->trimmed() == "secret")
            return {std::nullopt, true};
        return {connection.selectionTextOf("CLIPBOARD", owner, backgroundReadTimeoutMs), false};
    }

    // Every format of the clipboard; *whole false when its owner stopped answering.
    PasteboardContents snapshot(bool* whole)
    {
        *whole = true;
        PasteboardContents contents;
        if (!openConnection())
            return contents;
        XConnection& connection = *m_connection;
        // Every format from one owner: a newer owner's bytes are not taken for an older one's.
        const XWindow owner = XGetSelectionOwner(connection.display(), connection.atom("CLIPBOARD"));
        if (!owner)
            return contents;
        bool silent = false;
        const std::optional<QStringList> targets =
            connection.selectionTargets("CLIPBOARD", owner, backgroundReadTimeoutMs, &silent);
        if (!targets) {
            // Refused: an owner without a list of formats has nothing that can be saved.
            if (silent)
                *whole = false;
            return contents;
        }
        QStringList seen;
        for (const QString& target : *targets) {
            const QString type = formatOfTarget(target);
            if (type.isEmpty() || seen.contains(type))
                continue;
            seen << type;
            std::optional<QByteArray> bytes;
            if (type == stringType) {
                // The text as UTF-8, whichever of the text targets the owner offers.
                for (const char* text : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "text/plain"}) {
                    if (!targets->contains(QLatin1String(text)))
                        continue;
                    bytes = connection.selectionData("CLIPBOARD", owner, text, backgroundReadTimeoutMs, &silent);
                    if (bytes && qstrcmp(text, "STRING") == 0)
                        bytes = QString::fromLatin1(*bytes).toUtf8();
                    if (bytes || silent)
                        break;
                }
            } else {
                bytes = connection.selectionData("CLIPBOARD", owner, target.toLatin1().constData(),
                                                 backgroundReadTimeoutMs, &silent);
            }
            // An owner that stopped answering gives no more: what was read so far is kept.
            if (silent) {
                *whole = false;
                break;
            }
            if (bytes)
                contents.formats.append({type, *bytes});
        }
        return contents;
    }

private:
    bool openConnection()
    {
        if (!m_connection) {
            QString error;
            m_connection = XConnection::open(&error);
        }
        return bool(m_connection);
    }

    // The clipboard format a target stands for, named as Qt names it; empty for the targets of
    // the selection protocol itself and for server resources, which hold no contents.
    static QString formatOfTarget(const QString& target)
    {
        static const QStringList protocol = {
            QStringLiteral("TARGETS"),          QStringLiteral("MULTIPLE"),        QStringLiteral("TIMESTAMP"),
            QStringLiteral("SAVE_TARGETS"),     QStringLiteral("DELETE"),          QStringLiteral("INSERT_SELECTION"),
            QStringLiteral("INSERT_PROPERTY"),  QStringLiteral("INCR"),            QStringLiteral("PIXMAP"),
            QStringLiteral("BITMAP"),           QStringLiteral("DRAWABLE"),        QStringLiteral("COLORMAP")};
        if (protocol.contains(target))
            return {};
        static const QStringList text = {QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"),
                                         QStringLiteral("TEXT"), QStringLiteral("COMPOUND_TEXT"),
                                         QStringLiteral("text/plain;charset=utf-8")};
        if (text.contains(target))
            return stringType;
        return target;
    }

    std::unique_ptr<XConnection> m_connection;
};

// The readers not in use. A read takes one (or a new one when all are busy) and gives it back
// when it ends, so that its connection serves the next read instead of being opened again.
class X11Pasteboard::Readers {
public:
    std::unique_ptr<Reader> take()
    {
        const QMutexLocker lock(&m_mutex);
        if (m_idle.empty())
            return std::make_unique<Reader>();
        std::unique_ptr<Reader> reader = std::move(m_idle.back());
        m_idle.pop_back();
        return reader;
    }
    void giveBack(std::unique_ptr<Reader> reader)
    {
        const QMutexLocker lock(&m_mutex);
        m_idle.push_back(std::move(reader));
    }

private:
    QMutex m_mutex;
    std::vector<std::unique_ptr<Reader>> m_idle;
};

X11Pasteboard::X11Pasteboard() : m_readerThreads(new QThreadPool(this)), m_readers(std::make_shared<Readers>())
{
    // Reads that wait for owners that do not answer each hold a thread until their limit; more
    // than this many at once wait for the first of them to end.
    m_readerThreads->setMaxThreadCount(16);

    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard) {
                ++m_changeCount;
                notifyChanged();
            }
        });
    }
}

X11Pasteboard::~X11Pasteboard()
{
    // A read under way ends within its time limit; what has not started is dropped.
    m_readerThreads->clear();
    m_readerThreads->waitForDone();
}

void X11Pasteboard::inBackground(std::function<void(Reader& reader)> read)
{
    m_readerThreads->start([readers = m_readers, read = std::move(read)] {
        std::unique_ptr<Reader> reader = readers->take();
        read(*reader);
        readers->giveBack(std::move(reader));
    });
}

void X11Pasteboard::readTextInBackground(QObject* context, std::function<void(const PasteboardText& text)> done)
{
    const QPointer<QObject> guard(context);
    inBackground([this, guard, done = std::move(done)](Reader& reader) {
        const PasteboardText text = reader.read();
        // Back on the main thread, and not at all once the context is gone.
        QMetaObject::invokeMethod(this, [guard, done, text] {
            if (guard)
                done(text);
        }, Qt::QueuedConnection);
    });
}

void X11Pasteboard::snapshotInBackground(QObject* context,
                                         std::function<void(const PasteboardContents& contents, bool whole)> done)
{
    const QPointer<QObject> guard(context);
    inBackground([this, guard, done = std::move(done)](Reader& reader) {
        bool whole = true;
        const PasteboardContents contents = reader.snapshot(&whole);
        QMetaObject::invokeMethod(this, [guard, done, contents, whole] {
            if (guard)
                done(contents, whole);
        }, Qt::QueuedConnection);
    });
}

template <class F>
auto X11Pasteboard::onMainThread(F function) const
{
    // QClipboard belongs to the main thread.
    if (QThread::currentThread() == thread())
        return function();
    decltype(function()) result{};
    QMetaObject::invokeMethod(const_cast<X11Pasteboard*>(this), [&result, &function] { result = function(); },
                              Qt::BlockingQueuedConnection);
    return result;
}

std::optional<QString> X11Pasteboard::string() const
{
    const std::optional<QByteArray> bytes = data(stringType);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

void X11Pasteboard::setString(const QString& string)
{
    replace({{{stringType, string.toUtf8()}}});
}

void X11Pasteboard::clearContents()
{
    replace({});
}

QStringList X11Pasteboard::types() const
{
    return onMainThread([] {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        return mime ? mime->formats() : QStringList();
    });
}

std::optional<QByteArray> X11Pasteboard::data(const QString& type) const
{
    return onMainThread([&type]() -> std::optional<QByteArray> {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (!mime || !mime->hasFormat(type))
            return std::nullopt;
        return mime->data(type);
    });
}

PasteboardContents X11Pasteboard::snapshot() const
{
    return onMainThread([] {
        PasteboardContents contents;
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (!mime)
            return contents;
        for (const QString& format : mime->formats())
            contents.formats.append({format, mime->data(format)});
        return contents;
    });
}

bool X11Pasteboard::restore(const PasteboardContents& contents)
{
    return replace(contents);
}

bool X11Pasteboard::replace(const PasteboardContents& contents)
{
    return onMainThread([this, &contents] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        const qint64 before = m_changeCount.load();
        if (contents.isEmpty()) {
            clipboard->clear(QClipboard::Clipboard);
        } else {
            auto* mime = new QMimeData;
            for (const PasteboardFormat& format : contents.formats)
                mime->setData(format.type, format.data);
            clipboard->setMimeData(mime, QClipboard::Clipboard);
        }
        // Every write moves the count, also when Qt reports no change.
        if (m_changeCount.load() == before)
            ++m_changeCount;
        return true;
    });
}

// ---- application --------------------------------------------------------------------------

void X11Application::activate()
{
    QWindow* target = QGuiApplication::focusWindow();
    if (!target) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible()) {
                target = window;
                break;
            }
        }
    }
    if (!target)
        return;
    target->raise();
    target->requestActivate(); // a _NET_ACTIVE_WINDOW request; the window manager may refuse
}

namespace {
// Holds a request until its window is on screen: the window manager manages a window only
// once it is mapped (and frames it then), and ignores requests for one it does not manage.
// Hiding the window first drops the request (it answered an input that is gone by then).
class WhenExposed final : public QObject {
public:
    WhenExposed(QWindow* window, std::function<void()> request)
        : QObject(window), m_request(std::move(request))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWindow*>(watched);
        // A window is exposed more than once as it comes up; one request is enough.
        if (event->type() == QEvent::Expose && window->isExposed()) {
            window->removeEventFilter(this);
            m_request();
            deleteLater();
        } else if (event->type() == QEvent::Hide) {
            window->removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_request;
};

// Replaces the request held for `window` in `pending` (an earlier show's is superseded) or,
// when the window is on screen already, runs it now.
void requestWhenExposed(QList<QPointer<QObject>>& pending, QWindow* window, std::function<void()> request)
{
    for (const QPointer<QObject>& held : std::as_const(pending)) {
        if (held && held->parent() == window)
            delete held.data();
    }
    pending.removeAll(nullptr);
    if (window->isExposed()) {
        request();
        return;
    }
    pending.append(new WhenExposed(window, std::move(request)));
}
} // namespace

X11Application::X11Application(XConnection& connection) : m_connection(connection) {}

X11Application::~X11Application()
{
    // Pending requests call back into this object.
    for (const QPointer<QObject>& pending : std::as_const(m_pending))
        delete pending.data();
    for (const QPointer<QObject>& pending : std::as_const(m_pendingRestacks))
        delete pending.data();
}

void X11Application::activateWindow(QWindow* window)
{
    if (!window)
        return;
    const XWindow id = XWindow(window->winId());
    requestWhenExposed(m_pending, window, [this, id] { requestFocus(id); });
}

void X11Application::keepOutOfTaskbar(QWindow* window)
{
    if (!window)
        return;
    Display* display = m_connection.display();
    const XWindow id = XWindow(window->winId());
    const XAtom state = m_connection.atom("_NET_WM_STATE");
    const XAtom skips[] = {m_connection.atom("_NET_WM_STATE_SKIP_TASKBAR"), m_connection.atom("_NET_WM_STATE_SKIP_PAGER")};
    ErrorTrap trap(display);
    if (!window->isVisible()) {
        // Not mapped yet: the window manager reads the states when it maps the window. Qt
        // adds its own to the property as it maps it, keeping these; the sync below makes
        // sure they are there before Qt reads it on its own connection.
        QList<long> states;
        if (const auto current = m_connection.property(id, "_NET_WM_STATE"); current && current->format == 32) {
            const auto* items = reinterpret_cast<const long*>(current->data.constData());
            for (unsigned long i = 0; i < current->count; ++i)
                states << items[i];
        }
        for (const XAtom skip : skips) {
            if (!states.contains(long(skip)))
                states << long(skip);
        }
        XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.constData()), int(states.size()));
    } else {
        // Mapped: only the window manager changes the states, on request.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // add
        event.xclient.data.l[1] = long(skips[0]);
        event.xclient.data.l[2] = long(skips[1]);
        event.xclient.data.l[3] = 1; // from an application
        XSendEvent(display, m_connection.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    trap.finish();
}

void X11Application::orderAboveOwnWindows(QWindow* window)
{
    if (!window || !window->isVisible())
        return;
    const XWindow id = XWindow(window->winId());
    // Once mapped: the window manager frames the window first, and the frame is what stands
    // among the root's children.
    requestWhenExposed(m_pendingRestacks, window, [this, id] { stackAboveOwnWindows(id); });
}

bool X11Application::stackAboveOwnWindows(XWindow window)
{
    Display* display = m_connection.display();
    const XWindow frame = m_connection.topLevelOf(window);
    if (!frame)
        return false;
    // The program's other shown windows, by the root's child that holds each.
    QList<XWindow> own;
    for (QWindow* other : QGuiApplication::topLevelWindows()) {
        // Only windows that exist on the server already (winId() would create one).
        if (!other->handle() || !other->isVisible())
            continue;
        const XWindow top = m_connection.topLevelOf(XWindow(other->winId()));
        if (top && top != frame && !own.contains(top))
            own << top;
    }
    if (own.isEmpty())
        return true;
    ErrorTrap trap(display);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, m_connection.root(), &rootReturn, &parent, &children, &count))
        return false;
    // Bottom to top.
    const QList<Window> stacking(children, children + count);
    if (children)
        XFree(children);
    const qsizetype framePosition = stacking.indexOf(Window(frame));
    for (const XWindow top : std::as_const(own)) {
        if (framePosition < 0 || stacking.indexOf(Window(top)) < framePosition)
            continue;
        XWindowAttributes attributes{};
        // The window manager keeps the stacking of the windows it manages; the ones that
        // bypass it are stacked by their owner, that is here.
        if (!XGetWindowAttributes(display, top, &attributes) || !attributes.override_redirect)
            continue;
        XWindowChanges changes{};
        changes.sibling = frame;
        changes.stack_mode = Below;
        XConfigureWindow(display, top, CWSibling | CWStackMode, &changes);
    }
    return trap.finish() == 0;
}

bool X11Application::requestFocus(XWindow window)
{
    Display* display = m_connection.display();
    const unsigned long time = lastUserTime ? lastUserTime() : 0;
    const QList<unsigned long> supported = m_connection.cardinalListProperty(m_connection.root(), "_NET_SUPPORTED");
    ErrorTrap trap(display);
    if (time != 0) {
        // The window manager reads the window's last user time (kept on a helper window
        // when the window names one) when it weighs the request.
        const XWindow userTimeWindow = m_connection.windowProperty(window, "_NET_WM_USER_TIME_WINDOW").value_or(window);
        const long value = long(time);
        XChangeProperty(display, userTimeWindow, m_connection.atom("_NET_WM_USER_TIME"), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    }
    if (supported.contains(m_connection.atom("_NET_ACTIVE_WINDOW"))) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = m_connection.atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // an application's own request
        event.xclient.data.l[1] = long(time);
        event.xclient.data.l[2] = long(m_connection.activeWindow());
        XSendEvent(display, m_connection.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        // No window manager that takes requests: the focus is set directly.
        XSetInputFocus(display, window, RevertToParent, time != 0 ? Time(time) : CurrentTime);
    }
    return trap.finish() == 0;
}

} // namespace platform::x11
