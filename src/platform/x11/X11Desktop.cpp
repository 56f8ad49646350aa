#include "platform/x11/X11Desktop.h"

#include "core/Constants.h"

#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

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

X11Pasteboard::X11Pasteboard()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard) {
                ++m_changeCount;
                notifyChanged();
            }
        });
    }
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
// Holds a focus request until its window is on screen: the window manager manages a window
// only once it is mapped, and ignores requests for one it does not manage. Hiding the window
// first drops the request (it answered an input that is gone by then).
class FocusWhenExposed final : public QObject {
public:
    FocusWhenExposed(QWindow* window, std::function<void()> request)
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
} // namespace

X11Application::X11Application(XConnection& connection) : m_connection(connection) {}

X11Application::~X11Application()
{
    // Pending requests call back into this object.
    for (const QPointer<QObject>& pending : std::as_const(m_pending))
        delete pending.data();
}

void X11Application::activateWindow(QWindow* window)
{
    if (!window)
        return;
    // A request held for an earlier show is superseded by this one.
    for (const QPointer<QObject>& pending : std::as_const(m_pending)) {
        if (pending && pending->parent() == window)
            delete pending.data();
    }
    m_pending.removeAll(nullptr);
    if (window->isExposed()) {
        requestFocus(XWindow(window->winId()));
        return;
    }
    const XWindow id = XWindow(window->winId());
    m_pending.append(new FocusWhenExposed(window, [this, id] { requestFocus(id); }));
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

// ---- login items --------------------------------------------------------------------------

QString X11LoginItems::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + appBundleIdentifier() + QStringLiteral(".desktop");
}

QString X11LoginItems::execFor(const QString& programPath)
{
    // Argument quoting of the desktop entry format, then its string escapes.
    QString argument = programPath;
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString quoted = QStringLiteral("\"");
    for (const QChar c : std::as_const(argument)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    QString escaped;
    for (const QChar c : std::as_const(quoted)) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QString X11LoginItems::programOfExec(const QString& exec)
{
    // The string escapes first. Other writers often put a quoting escape (\") in the value
    // without escaping its backslash; an escape the string rules don't know keeps its
    // backslash, so the argument quoting below still sees it.
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size()) {
            const QChar next = exec[++i];
            if (next == QLatin1Char('s'))
                value += QChar(u' ');
            else if (next == QLatin1Char('n'))
                value += QChar(u'\n');
            else if (next == QLatin1Char('t'))
                value += QChar(u'\t');
            else if (next == QLatin1Char('r'))
                value += QChar(u'\r');
            else if (next == QLatin1Char('\\'))
                value += next;
            else
                value += QLatin1Char('\\') + next;
        } else {
            value += exec[i];
        }
    }
    QString program;
    if (value.startsWith(QLatin1Char('"'))) {
        for (qsizetype i = 1; i < value.size(); ++i) {
            if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
                program += value[++i];
            } else if (value[i] == QLatin1Char('"')) {
                break;
            } else {
                program += value[i];
            }
        }
    } else {
        program = value.section(QLatin1Char(' '), 0, 0);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

bool X11LoginItems::isEnabled()
{
    return contains(QCoreApplication::applicationFilePath());
}

bool X11LoginItems::contains(const QString& programPath)
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inEntry = false, hidden = false;
    QString exec;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            exec = line.mid(5);
        } else if (inEntry && line.startsWith(QLatin1String("Hidden="))) {
            hidden = line.mid(7).trimmed() == QLatin1String("true");
        }
    }
    return !hidden && !exec.isEmpty() && programOfExec(exec) == programPath;
}

bool X11LoginItems::add(const QString& programPath)
{
    if (programPath.isEmpty() || contains(programPath))
        return false;
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QString name = QGuiApplication::applicationDisplayName();
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(name, execFor(programPath));
    file.write(entry.toUtf8());
    return file.commit();
}

bool X11LoginItems::remove(const QString& programPath)
{
    // One entry file holds at most one item.
    if (!contains(programPath))
        return false;
    return QFile::remove(entryPath());
}

} // namespace platform::x11
