#include "platform/x11/X11Accessibility.h"

#include "core/Log.h"
#include "platform/x11/AtspiBackgroundReader.h"
#include "platform/x11/PrimarySelectionReader.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/XConnection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <csignal>
#include <tuple>
#include <utility>
#include <unistd.h>

// AT-SPI's own way from an object's bus name and path to its object, as it makes the objects
// its calls and events name. Exported by the library, though not declared in its headers; it
// asks nothing of the application (the object is filled in by later calls).
extern "C" AtspiAccessible* _atspi_ref_accessible(const char* app, const char* path);

namespace platform::x11 {

namespace {

QString name(const char* text)
{
    return QString::fromLatin1(text);
}

// How many references of ours this thread is letting go of right now. AT-SPI announces the end
// of its object for an element from inside the last unref, as an event; nothing said then comes
// from an application.
thread_local int lettingGo = 0;

// What an element of ours stands for.
class X11ElementRef final : public ElementRef {
public:
    enum class Kind { systemWide, accessible, standInApplication, standInWindow };

    static std::shared_ptr<X11ElementRef> systemWide()
    {
        auto ref = std::make_shared<X11ElementRef>();
        ref->kind = Kind::systemWide;
        return ref;
    }
    static std::shared_ptr<X11ElementRef> standIn(Kind kind, pid_t pid, XWindow window)
    {
        auto ref = std::make_shared<X11ElementRef>();
        ref->kind = kind;
        ref->pid = pid;
        ref->window = window;
        return ref;
    }
    static std::shared_ptr<X11ElementRef> of(AtspiAccessible* accessible)
    {
        auto ref = std::make_shared<X11ElementRef>();
        ref->kind = Kind::accessible;
        ref->accessible = ATSPI_ACCESSIBLE(g_object_ref(accessible));
        const AtspiObject* object = ATSPI_OBJECT(accessible);
        ref->bus = QString::fromUtf8(object->app ? object->app->bus_name : "");
        ref->path = QString::fromUtf8(object->path ? object->path : "");
        return ref;
    }

    ~X11ElementRef() override
    {
        if (!accessible)
            return;
        ++lettingGo;
        g_object_unref(accessible);
        --lettingGo;
    }

    bool equals(const ElementRef& other) const override
    {
        const auto* x = dynamic_cast<const X11ElementRef*>(&other);
        if (!x || x->kind != kind)
            return false;
        switch (kind) {
        case Kind::systemWide: return true;
        case Kind::accessible: return x->bus == bus && x->path == path;
        case Kind::standInApplication: return x->pid == pid;
        case Kind::standInWindow: return x->window == window;
        }
        return false;
    }
    size_t hash() const override
    {
        switch (kind) {
        case Kind::accessible: return qHash(bus) ^ qHash(path);
        case Kind::standInApplication: return std::hash<pid_t>()(pid);
        case Kind::standInWindow: return std::hash<XWindow>()(window);
        case Kind::systemWide: break;
        }
        return 0;
    }
    QString debugDescription() const override
    {
        switch (kind) {
        case Kind::systemWide: return QStringLiteral("system-wide element");
        case Kind::accessible: return QStringLiteral("accessible %1%2").arg(bus, path);
        case Kind::standInApplication: return QStringLiteral("application of pid %1 without AT-SPI").arg(pid);
        case Kind::standInWindow: return QStringLiteral("window 0x%1 of pid %2").arg(window, 0, 16).arg(pid);
        }
        return {};
    }

    Kind kind = Kind::systemWide;
    AtspiAccessible* accessible = nullptr;
    QString bus;
    QString path;
    pid_t pid = 0;
    XWindow window = 0;
};

const X11ElementRef* refOf(const Element& element)
{
    return element.refAs<X11ElementRef>();
}

// Whether the process still runs (one that is gone has left its elements invalid).
bool processAlive(pid_t pid)
{
    return !(::kill(pid, 0) != 0 && errno == ESRCH);
}

// Whether an attribute of the system-wide element or a stand-in (none of them can be written)
// can be written: attributeUnsupported for one they do not have.
AXResult<bool> localSettable(const X11ElementRef& ref, const QString& attribute)
{
    QStringList names{name(ax::role)};
    switch (ref.kind) {
    case X11ElementRef::Kind::systemWide:
        names << name(ax::focusedApplication) << name(ax::focusedUIElement);
        break;
    case X11ElementRef::Kind::standInApplication:
        names << name(ax::focusedUIElement) << name(ax::focusedWindow);
        break;
    case X11ElementRef::Kind::standInWindow:
        names << name(ax::title) << name(ax::selectedText);
        break;
    case X11ElementRef::Kind::accessible:
        return AXError::attributeUnsupported;
    }
    if (!names.contains(attribute))
        return AXError::attributeUnsupported;
    return false;
}

// A GError from AT-SPI as the layer's error; frees it.
AXError takeError(GError* error, AXError fallback = AXError::failure)
{
    if (!error)
        return fallback;
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    if (message.contains(QLatin1String("UnknownObject")) || message.contains(QLatin1String("ServiceUnknown"))
        || message.contains(QLatin1String("Disconnected")) || message.contains(QLatin1String("defunct")))
        return AXError::invalidElement;
    if (message.contains(QLatin1String("UnknownMethod")) || message.contains(QLatin1String("UnknownInterface")))
        return AXError::attributeUnsupported;
    if (message.contains(QLatin1String("NoReply")) || message.contains(QLatin1String("Timeout")))
        return AXError::cannotComplete;
    return AXError::failure;
}

template <class T>
struct GObjectPtr {
    explicit GObjectPtr(T* object = nullptr) : p(object) {}
    ~GObjectPtr()
    {
        if (p)
            g_object_unref(p);
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    T* p;
};

// Whether the object offers an interface (AT-SPI caches the list).
template <class T>
bool offers(AtspiAccessible* accessible, T* (*getter)(AtspiAccessible*))
{
    T* iface = getter(accessible);
    if (!iface)
        return false;
    g_object_unref(iface);
    return true;
}

QString keyOf(AtspiAccessible* accessible)
{
    const AtspiObject* object = ATSPI_OBJECT(accessible);
    return QString::fromUtf8(object->app ? object->app->bus_name : "") + QString::fromUtf8(object->path ? object->path : "");
}

// What one read has already asked of an element: its states, role, selection and the start
// of its text. A read asks them many times over (is it gone, its role, is it a text area, a
// password field, editable; the selection by the search for the element holding it, by the
// text read and by the range read; the text before the selection by the range and the bounds
// reads), and each ask is a round trip to the application. Forgotten at every input, every
// event heard, every write, and after a moment in any case: never older than the read that
// asked.
struct ElementMemo {
    using Range = std::pair<gint, gint>;
    struct Prefix {
        gint characters = 0; // asked for; the text may be shorter
        QString text;
    };
    QHash<QString, AtspiStateSet*> states; // referenced
    QHash<QString, AtspiRole> roles;
    QHash<QString, std::optional<Range>> selections; // the first selection, or none
    QHash<QString, gint> carets;
    QHash<QString, Prefix> prefixes;
    QElapsedTimer age;
    static constexpr qint64 maxAgeMs = 100;

    void forget()
    {
        for (AtspiStateSet* set : std::as_const(states))
            g_object_unref(set);
        states.clear();
        roles.clear();
        selections.clear();
        carets.clear();
        prefixes.clear();
        age.invalidate();
    }
    void expire()
    {
        if (age.isValid() && age.elapsed() > maxAgeMs)
            forget();
        if (!age.isValid())
            age.start();
    }
};

ElementMemo& memo()
{
    // Never destroyed: events still come in while the accessibility side is torn down at exit.
    static ElementMemo* const instance = new ElementMemo;
    return *instance;
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state)
{
    ElementMemo& m = memo();
    m.expire();
    const QString key = keyOf(accessible);
    AtspiStateSet* states = m.states.value(key);
    if (!states) {
        states = atspi_accessible_get_state_set(accessible);
        if (!states)
            return false;
        m.states.insert(key, states);
    }
    return atspi_state_set_contains(states, state);
}

// AT-SPI counts characters (code points); the layer counts UTF-16 units.
qint64 utf16FromCharacters(const QString& text, qint64 characters)
{
    qint64 units = 0;
    for (qint64 c = 0; c < characters && units < text.size(); ++c)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return units;
}

qint64 charactersFromUtf16(const QString& text, qint64 units)
{
    qint64 characters = 0;
    for (qint64 u = 0; u < units && u < text.size(); ++characters)
        u += (text.at(u).isHighSurrogate() && u + 1 < text.size()) ? 2 : 1;
    return characters;
}

QString takeString(gchar* text)
{
    const QString value = QString::fromUtf8(text ? text : "");
    g_free(text);
    return value;
}

// The path of an application's own element.
constexpr const char* applicationRootPath = "/org/a11y/atspi/accessible/root";

// What the tracker listens to: the notifications' sources, and the caret's moves, which tell
// that an application has caught up with the user's input.
const char* const listenedEvents[] = {
    "object:state-changed:focused", "window:activate", "object:property-change:accessible-name",
    "object:text-changed", "object:text-selection-changed", "object:state-changed:defunct",
    "object:text-caret-moved",
};

const QStringList& notificationNames()
{
    static const QStringList names = {
        name(ax::focusedUIElementChanged), name(ax::focusedWindowChanged), name(ax::titleChanged),
        name(ax::valueChanged),            name(ax::selectedTextChanged),  name(ax::uiElementDestroyed),
    };
    return names;
}

// Whether the event is AT-SPI's own announcement that one of its objects is going away (its
// last reference let go, or its application's cache emptied): it has no sender, as no
// application sent it, and its source is in the middle of being disposed.
bool announcesOwnObjectsEnd(const AtspiEvent* event)
{
    return !event->sender && QByteArray(event->type ? event->type : "").startsWith("object:state-changed:defunct");
}

QString notificationOf(const char* type, int detail1)
{
    const QByteArray t(type ? type : "");
    if (t.startsWith("object:state-changed:focused"))
        return detail1 ? name(ax::focusedUIElementChanged) : QString();
    if (t.startsWith("window:activate"))
        return name(ax::focusedWindowChanged);
    if (t.startsWith("object:property-change:accessible-name"))
        return name(ax::titleChanged);
    if (t.startsWith("object:text-changed"))
        return name(ax::valueChanged);
    if (t.startsWith("object:text-selection-changed"))
        return name(ax::selectedTextChanged);
    if (t.startsWith("object:state-changed:defunct"))
        return detail1 ? name(ax::uiElementDestroyed) : QString();
    return {};
}

// The first selection's character range (start before end); nothing when the text has no
// selection, or on failure, which sets `error`.
std::optional<ElementMemo::Range> firstSelection(AtspiAccessible* accessible, AtspiText* text, GError** error)
{
    ElementMemo& m = memo();
    m.expire();
    const QString key = keyOf(accessible);
    if (const auto it = m.selections.constFind(key); it != m.selections.cend())
        return *it;
    const gint count = atspi_text_get_n_selections(text, error);
    if (*error)
        return std::nullopt;
    std::optional<ElementMemo::Range> selection;
    if (count > 0) {
        AtspiRange* range = atspi_text_get_selection(text, 0, error);
        if (*error) {
            g_free(range);
            return std::nullopt;
        }
        if (range) {
            selection = ElementMemo::Range{std::min(range->start_offset, range->end_offset),
                                           std::max(range->start_offset, range->end_offset)};
            g_free(range);
        } else {
            selection = ElementMemo::Range{0, 0};
        }
    }
    m.selections.insert(key, selection);
    return selection;
}

// The first selection's character range, or an empty range at the caret when nothing is
// selected. On failure `error` is set and the range is empty.
std::pair<gint, gint> selectedCharacterRange(AtspiAccessible* accessible, AtspiText* text, GError** error)
{
    if (const std::optional<ElementMemo::Range> selection = firstSelection(accessible, text, error))
        return *selection;
    if (*error)
        return {0, 0};
    ElementMemo& m = memo();
    const QString key = keyOf(accessible);
    if (const auto it = m.carets.constFind(key); it != m.carets.cend())
        return {*it, *it};
    const gint caret = atspi_text_get_caret_offset(text, error);
    if (*error)
        return {0, 0};
    m.carets.insert(key, caret);
    return {caret, caret};
}

// Web documents put each embedded object (a paragraph, a link, a form field) in their
// parent's text as one object-replacement character; the object's own text holds its words.
constexpr char32_t objectReplacement = 0xFFFC;

// The object standing at `offset` of the hypertext's text; a new reference, or null.
AtspiAccessible* embeddedObjectAt(AtspiAccessible* accessible, gint offset)
{
    GObjectPtr<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(accessible));
    if (!hypertext)
        return nullptr;
    GError* error = nullptr;
    const gint index = atspi_hypertext_get_link_index(hypertext.get(), offset, &error);
    if (error || index < 0) {
        if (error)
            g_error_free(error);
        return nullptr;
    }
    GObjectPtr<AtspiHyperlink> link(atspi_hypertext_get_link(hypertext.get(), index, &error));
    if (error || !link) {
        if (error)
            g_error_free(error);
        return nullptr;
    }
    AtspiAccessible* object = atspi_hyperlink_get_object(link.get(), 0, &error);
    if (error) {
        g_error_free(error);
        if (object)
            g_object_unref(object);
        return nullptr;
    }
    return object;
}

// Whether an embedded object starts a line of its own (a paragraph, a heading, a list item)
// rather than running on in its parent's line (a link, a bit of emphasis).
bool startsOwnLine(AtspiAccessible* accessible)
{
    GHashTable* attributes = atspi_accessible_get_attributes(accessible, nullptr);
    if (attributes) {
        const auto* display = static_cast<const char*>(g_hash_table_lookup(attributes, "display"));
        const std::optional<bool> block =
            display ? std::optional<bool>(!QByteArray(display).startsWith("inline")) : std::nullopt;
        g_hash_table_unref(attributes);
        if (block)
            return *block;
    }
    switch (atspi_accessible_get_role(accessible, nullptr)) {
    case ATSPI_ROLE_LINK:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_MARK:
    case ATSPI_ROLE_SUBSCRIPT:
    case ATSPI_ROLE_SUPERSCRIPT:
    case ATSPI_ROLE_CONTENT_INSERTION:
    case ATSPI_ROLE_CONTENT_DELETION: return false;
    default: return true;
    }
}

// The box of the characters [start, end) in root coordinates; empty when the application
// cannot tell. Some applications answer a range's extents with the box of one character,
// or nothing for a range that ends at the end of the text: the boxes of its first and last
// characters are taken in as well. `settled` turns false when the first character, a
// visible one, has no box yet: a browser laying out in another process answers a selection
// made a moment ago with boxes from before it. `rangeIsWhole` says the application's box of a
// range is known to hold all of its characters: the characters' boxes are then asked only when
// it has none.
QRectF rangeBox(AtspiText* text, gint start, gint end, bool* settled, bool rangeIsWhole = false)
{
    QRectF box;
    const auto add = [&box](AtspiRect* rect) {
        const bool valid = rect && rect->width > 0 && rect->height > 0;
        if (valid) {
            const QRectF r(rect->x, rect->y, rect->width, rect->height);
            box = box.isEmpty() ? r : box.united(r);
        }
        g_free(rect);
        return valid;
    };
    if (end <= start)
        return box;
    if (add(atspi_text_get_range_extents(text, start, end, ATSPI_COORD_TYPE_SCREEN, nullptr)) && rangeIsWhole)
        return box;
    const bool firstShown = add(atspi_text_get_character_extents(text, start, ATSPI_COORD_TYPE_SCREEN, nullptr));
    if (end - 1 > start)
        add(atspi_text_get_character_extents(text, end - 1, ATSPI_COORD_TYPE_SCREEN, nullptr));
    if (!firstShown && settled) {
        const QString first = takeString(atspi_text_get_text(text, start, start + 1, nullptr));
        if (first.isEmpty() || !first.at(0).isSpace())
            *settled = false;
    }
    return box;
}

// What a character range covers once every embedded object in it is replaced by the part of
// its own text that the range takes: the words, and the boxes they occupy (root coordinates).
struct RangeContents {
    QString text;
    QList<QRectF> boxes;
    bool settled = true; // see rangeBox
};

// Collects the characters [start, end) of `accessible`. An embedded object inside the range
// counts whole; one at either end of the range counts with its own selection, since the range
// reaches into it only that far (a selection that starts in the middle of a paragraph).
void collectChunk(AtspiAccessible* accessible, AtspiText* text, gint start, const QString& chunk, RangeContents& out,
                  bool wantBoxes, int depth);

void collectRange(AtspiAccessible* accessible, AtspiText* text, gint start, gint end, RangeContents& out,
                  bool wantBoxes, int depth)
{
    if (end <= start)
        return;
    GError* error = nullptr;
    const QString chunk = takeString(atspi_text_get_text(text, start, end, &error));
    if (error) {
        g_error_free(error);
        return;
    }
    collectChunk(accessible, text, start, chunk, out, wantBoxes, depth);
}

// The same for the characters of `chunk`, already read, which start at `start`.
void collectChunk(AtspiAccessible* accessible, AtspiText* text, gint start, const QString& chunk, RangeContents& out,
                  bool wantBoxes, int depth)
{
    const QList<uint> characters = chunk.toUcs4();
    const gint end = start + gint(characters.size());
    gint runStart = start;
    const auto flush = [&](gint runEnd) {
        if (runEnd <= runStart)
            return;
        out.text += QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()) + (runStart - start),
                                      runEnd - runStart);
        if (!wantBoxes)
            return;
        const QRectF box = rangeBox(text, runStart, runEnd, &out.settled);
        if (!box.isEmpty())
            out.boxes.append(box);
    };
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (characters[i] != objectReplacement)
            continue;
        const gint offset = start + gint(i);
        flush(offset);
        runStart = offset + 1;
        GObjectPtr<AtspiAccessible> child(embeddedObjectAt(accessible, offset));
        if (!child || depth >= 32)
            continue;
        GObjectPtr<AtspiText> childText(atspi_accessible_get_text_iface(child.get()));
        if (!childText)
            continue;
        gint from = 0;
        gint to = atspi_text_get_character_count(childText.get(), nullptr);
        if (offset == start || offset == end - 1) {
            GError* selectionError = nullptr;
            const std::optional<ElementMemo::Range> selection =
                firstSelection(child.get(), childText.get(), &selectionError);
            if (selectionError)
                g_error_free(selectionError);
            else if (selection)
                std::tie(from, to) = *selection;
        }
        RangeContents inner;
        collectRange(child.get(), childText.get(), from, to, inner, wantBoxes, depth + 1);
        if (inner.text.isEmpty() && inner.boxes.isEmpty())
            continue;
        if (!out.text.isEmpty() && !out.text.endsWith(QLatin1Char('\n')) && startsOwnLine(child.get()))
            out.text += QLatin1Char('\n');
        out.text += inner.text;
        out.boxes += inner.boxes;
        out.settled = out.settled && inner.settled;
    }
    flush(start + gint(characters.size()));
}


// Whether AT-SPI still holds the application of `accessible`. It lets go of an application
// (closes its connection and drops its table of objects) once its name leaves the bus, and an
// object made afterwards from that name would be made on the application let go of: dead, and
// AT-SPI complains of the missing table while making it.
bool applicationHeld(AtspiAccessible* accessible)
{
    const AtspiObject* object = ATSPI_OBJECT(accessible);
    return object->app && object->app->hash && object->app->bus;
}
// What the application object stands for now: AT-SPI lets go of an application's objects
// (their connection is cleared) once its name leaves the bus, when it quits or drops its
// accessibility; a process id given out again belongs to a process started later.
std::optional<ApplicationIdentity> applicationIdentity(pid_t pid, AtspiAccessible* application)
{
    const AtspiObject* object = ATSPI_OBJECT(application);
    if (!object->app || !object->app->bus_name)
        return std::nullopt;
    const std::optional<quint64> start = processStartTime(pid);
    if (!start)
        return std::nullopt;
    return ApplicationIdentity{QString::fromUtf8(object->app->bus_name), *start};
}
} // namespace

class X11Observer final : public Observer {
public:
    struct Registration {
        Element element;
        QString notification;
        void* context = nullptr;
    };
    X11Observer(pid_t pid, ObserverCallback callback) : m_pid(pid), callback(std::move(callback)) {}
    pid_t pid() const override { return m_pid; }
    qsizetype find(const Element& element, const QString& notification) const
    {
        for (qsizetype i = 0; i < registrations.size(); ++i) {
            if (registrations[i].element == element && registrations[i].notification == notification)
                return i;
        }
        return -1;
    }

    pid_t m_pid;
    ObserverCallback callback;
    QList<Registration> registrations;
};

X11Accessibility::X11Accessibility(XConnection& connection, X11Workspace& workspace, X11Screens& screens)
    : m_connection(connection), m_workspace(workspace), m_screens(screens),
      m_applications([](pid_t pid, const std::shared_ptr<AtspiAccessible>& application) {
          return applicationIdentity(pid, application.get());
      })
{
    // AT-SPI needs the accessibility bus; without it the desktop has no accessibility service
    // and every element is null. It is found where AT-SPI looks for it, in the same order, so
    // that the background reader and AT-SPI talk on the same bus: the environment, then the
    // root window, where the bus launcher (another process) leaves the address of the bus it
    // started. Only when neither has it is the launcher asked, and waited for: it then starts
    // the bus first.
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        address = m_connection.stringProperty(m_connection.root(), "AT_SPI_BUS");
    if (address.isEmpty()) {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, 3000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            QLOG_WARNING(QStringLiteral("The desktop's accessibility bus cannot be reached: %1").arg(reply.errorMessage()));
            return;
        }
        address = reply.arguments().value(0).toString();
    }
    if (atspi_init() > 1)
        return;
    m_started = true;
    m_reader = std::make_unique<AtspiBackgroundReader>(address);
    atspi_set_timeout(1000, 5000);
    m_listener = atspi_event_listener_new(&X11Accessibility::onEvent, this, nullptr);
    for (const char* type : listenedEvents) {
        GError* error = nullptr;
        if (!atspi_event_listener_register(m_listener, type, &error))
            takeError(error);
    }
    // AT-SPI puts every application's own object under its desktop object, which it makes the
    // first time one is met (an application's cache announcing a window, an event of the
    // application itself) by asking the registry, another process, for its list and waiting for
    // the answer. Made here, beside the event registrations that ask the registry already, it
    // is never asked for on a later turn of the main loop, where the registry may be late.
    if (AtspiAccessible* desktop = atspi_get_desktop(0))
        g_object_unref(desktop);
    // AT-SPI delivers its events through GLib's default main context. Qt's event loop runs
    // it when Qt is built on GLib; otherwise it is run here.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) {
        auto* pump = new QTimer(this);
        connect(pump, &QTimer::timeout, this, [] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        });
        pump->start(20);
    }
    // The bus launcher announces each change of the switch (from the desktop's settings or
    // any other program).
    QDBusConnection::sessionBus().connect(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
        SLOT(accessibilityStatusChanged(QString, QVariantMap, QStringList)));
    // The first answer comes in the background: until then the program is not trusted.
    askTrustInBackground();
}

X11Accessibility::~X11Accessibility()
{
    if (m_listener) {
        for (const char* type : listenedEvents)
            atspi_event_listener_deregister(m_listener, type, nullptr);
        g_object_unref(m_listener);
    }
    m_reader.reset();
    for (AtspiAccessible* accessible : std::as_const(m_focusedByBus))
        g_object_unref(accessible);
    memo().forget();
}

// ---- trust --------------------------------------------------------------------------------

namespace {
QDBusMessage switchCall(const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), method);
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    return call;
}
} // namespace

bool X11Accessibility::isProcessTrusted(bool prompt)
{
    const bool granted = trusted();
    if (prompt && !granted && m_started)
        askProcessTrusted(true, this, [](bool) {});
    return granted;
}

void X11Accessibility::askProcessTrusted(bool prompt, QObject* context, std::function<void(bool trusted)> done)
{
    const QPointer<QObject> guard(context ? context : this);
    auto answer = [guard, done = std::move(done)](bool granted) {
        if (guard)
            done(granted);
    };
    if (!m_started) {
        QTimer::singleShot(0, guard.data(), [answer] { answer(false); });
        return;
    }
    readSwitchInBackground([this, prompt, answer](bool) {
        if (m_trusted || !prompt) {
            answer(m_trusted);
            return;
        }
        m_turnOnWaiters.append(answer);
        turnOnInBackground();
    });
}

void X11Accessibility::turnOnInBackground()
{
    if (m_turningOn)
        return; // the switch being turned on answers this question too
    m_turningOn = true;
    QDBusMessage set = switchCall(QStringLiteral("Set"));
    set << QVariant::fromValue(QDBusVariant(true));
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(set, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const auto finish = [this] {
            m_turningOn = false;
            const QList<std::function<void(bool)>> waiters = std::exchange(m_turnOnWaiters, {});
            for (const std::function<void(bool)>& waiter : waiters)
                waiter(m_trusted);
        };
        if (call->isError()) {
            finish();
            return;
        }
        readSwitchInBackground([this, finish](bool) {
            if (m_trusted) {
                // The program by the name the desktop shows for it, not by its executable's.
                const QString name = QGuiApplication::applicationDisplayName();
                const QString sentence = QStringLiteral(
                    "%1 turned on the desktop's accessibility support so that it can read the text you select "
                    "in other applications. You can turn it off again in your desktop's accessibility settings.")
                                             .arg(name);
                QLOG_WARNING(sentence);
                QDBusMessage notify = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                    QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
                notify << name << 0u << QString() << QStringLiteral("Accessibility turned on") << sentence
                       << QStringList() << QVariantMap() << -1;
                QDBusConnection::sessionBus().call(notify, QDBus::NoBlock);
            }
            finish();
        });
    });
}

bool X11Accessibility::trusted()
{
    if (!m_started)
        return false;
    if (!m_trustAge.isValid() || m_trustAge.elapsed() >= m_trustKeptMs)
        askTrustInBackground();
    return m_trusted;
}

void X11Accessibility::setTrusted(bool trusted)
{
    const bool changed = trusted != m_trusted;
    m_trusted = trusted;
    m_trustAge.restart();
    ++m_trustSerial;
    if (changed)
        Q_EMIT trustChanged(trusted);
}

void X11Accessibility::askTrustInBackground()
{
    if (m_trustAsked)
        return;
    m_trustAsked = true;
    readSwitchInBackground([this](bool) { m_trustAsked = false; });
}

void X11Accessibility::readSwitchInBackground(std::function<void(bool answered)> then)
{
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(switchCall(QStringLiteral("Get")), 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, serial = m_trustSerial, then = std::move(then)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // An answer taken in meanwhile (the launcher's announcement) is newer than this one.
                if (serial == m_trustSerial)
                    setTrusted(!reply.isError() && reply.value().variant().toBool());
                then(!reply.isError());
            });
}

void X11Accessibility::accessibilityStatusChanged(const QString& interface, const QVariantMap& changed,
                                                  const QStringList& invalidated)
{
    if (interface != QLatin1String("org.a11y.Status"))
        return;
    const auto enabled = changed.constFind(QStringLiteral("IsEnabled"));
    if (enabled != changed.cend())
        setTrusted(enabled->toBool());
    else if (invalidated.contains(QStringLiteral("IsEnabled")))
        askTrustInBackground();
}

// ---- elements -----------------------------------------------------------------------------

Element X11Accessibility::systemWideElement()
{
    if (!m_started)
        return {};
    return Element(X11ElementRef::systemWide());
}

Element X11Accessibility::wrap(AtspiAccessible* accessible)
{
    return Element(X11ElementRef::of(accessible));
}

X11Accessibility::InputMeaning X11Accessibility::InputMeanings::of(const Event& event)
{
    InputMeaning meaning;
    switch (event.type) {
    case EventType::flagsChanged: {
        meaning.changesContent = false;
        const bool shiftDown = event.modifierFlags & modifier::shift;
        if (shiftDown && !m_shiftDown)
            m_arrowWhileShiftDown = false;
        // Shift let go after arrow keys: the application has selected what they went over.
        else if (!shiftDown && m_shiftDown)
            meaning.selects = std::exchange(m_arrowWhileShiftDown, false);
        m_shiftDown = shiftDown;
        break;
    }
    case EventType::keyDown:
        if (m_shiftDown && (event.keyCode == keycode::leftArrow || event.keyCode == keycode::rightArrow
                            || event.keyCode == keycode::upArrow || event.keyCode == keycode::downArrow))
            m_arrowWhileShiftDown = true;
        break;
    case EventType::leftMouseDown:
        m_draggedWhileDown = false;
        break;
    case EventType::leftMouseDragged:
        m_draggedWhileDown = true;
        break;
    case EventType::leftMouseUp:
        // A drag over text selects what it went over, as a double click selects a word.
        meaning.selects = std::exchange(m_draggedWhileDown, false) || event.clickCount == 2;
        break;
    default:
        break;
    }
    return meaning;
}

void X11Accessibility::noteUserInput(const Event& event)
{
    const InputMeaning meaning = m_inputMeanings.of(event);
    memo().forget();
    ++m_readEpoch;
    if (m_reader)
        m_reader->noteInput();
    m_inputClock.start();
    m_busesHeardSinceInput.clear();
    if (meaning.changesContent)
        ++m_contentInputSerial;
    m_inputSelects = meaning.selects;
    // Keys typed at once reach the application one after the other; a double click is one act.
    m_inputSelectsByKeys = meaning.selects && event.type == EventType::flagsChanged;
}

void X11Accessibility::notePointerPress()
{
    m_pressClock.start();
    m_pressedTopLevel = m_connection.topLevelUnderPointer();
}

bool X11Accessibility::awaitsActivation()
{
    // A press on a window that is not the active one makes the window manager activate it,
    // but only once the manager has handled that press, which may be after we have: until
    // then the active window is still the one focused before, and the application read
    // would be the wrong one (its selection is not the one the click made).
    if (!m_pressedTopLevel || !m_pressClock.isValid())
        return false;
    const XWindow pressed = m_pressedTopLevel;
    const XWindow active = m_connection.activeWindow();
    const QList<XWindow> clients = m_connection.clientWindows();
    // Only an application's window is activated by a press, not the desktop, a panel or a menu.
    const bool awaited = !(active && m_connection.isInside(active, pressed))
        && m_pressClock.elapsed() < m_activationAfterPressMs
        && std::any_of(clients.cbegin(), clients.cend(),
                       [this, pressed](XWindow client) { return m_connection.isInside(client, pressed); });
    if (!awaited)
        m_pressedTopLevel = 0;
    return awaited;
}

void X11Accessibility::startActivationTimer()
{
    m_activationTimer->start(int(std::max<qint64>(0, m_activationAfterPressMs - m_pressClock.elapsed())));
}

void X11Accessibility::activeWindowChanged()
{
    if (!m_readsAwaitingFront.isEmpty() && m_connection.activeWindow() != 0)
        answerReadsAwaitingFront();
    if (!m_readsAwaitingActivation.isEmpty() && !awaitsActivation())
        answerReadsOfFront();
}

void X11Accessibility::answerReadsOfFront()
{
    if (m_activationTimer)
        m_activationTimer->stop();
    if (m_pressedTopLevel && m_pressClock.isValid() && m_pressClock.elapsed() >= m_activationAfterPressMs) {
        m_pressedTopLevel = 0;
        QLOG_DEBUG(QStringLiteral("The window pressed on was not activated in time; the active one is read"));
    }
    const QList<FrontRead> reads = std::exchange(m_readsAwaitingActivation, {});
    for (const FrontRead& read : reads)
        readSystemWide(read.queries, read.answer);
}

void X11Accessibility::readSystemWide(const QList<AttributeQuery>& queries,
                                      const std::function<void(const AttributeResults&)>& answer, bool mayWait)
{
    const bool asksFront = std::any_of(queries.cbegin(), queries.cend(), [](const AttributeQuery& query) {
        return query.kind == AttributeQuery::Kind::value
            && (query.attribute == QLatin1String(ax::focusedApplication)
                || query.attribute == QLatin1String(ax::focusedUIElement));
    });
    if (!asksFront) {
        answerSystemWide(queries, AXError::noValue, answer);
        return;
    }
    // The window manager tells which process is in front, the registry which application it
    // is: asked in the background the first time (see applicationInBackground).
    if (!trusted()) {
        answerSystemWide(queries, AXError::apiDisabled, answer);
        return;
    }
    // The window manager's active window, read once: the log says what was read.
    const XWindow active = m_connection.activeWindow();
    pid_t front = active ? m_connection.windowPid(active) : 0;
    if (front == 0) {
        // No active window is mostly a moment inside a hand-over of the focus: the window
        // manager names no window while it moves the input focus to the next one. Keys go
        // where the input focus is, so the application whose window holds it is the one in
        // front; with the focus in no application's window, the window manager is given a
        // moment to name the next one. Only a desktop that stays without one (its background
        // clicked) has no application in front.
        const std::optional<WindowID> focus = m_workspace.keyboardFocusWindow();
        front = focus ? m_connection.windowPid(XWindow(*focus)) : 0;
        QLOG_DEBUG(QStringLiteral("No application's window is active (0x%1): the input focus is in 0x%2 of process %3%4")
                       .arg(QString::number(active, 16), QString::number(focus.value_or(0), 16))
                       .arg(front)
                       .arg(front == 0 && mayWait ? QStringLiteral("; the window manager is waited for")
                                                  : QString()));
        if (front == 0 && mayWait) {
            m_readsAwaitingFront.append({queries, answer});
            if (!m_frontTimer) {
                m_frontTimer = new QTimer(this);
                m_frontTimer->setSingleShot(true);
                connect(m_frontTimer, &QTimer::timeout, this, &X11Accessibility::answerReadsAwaitingFront);
            }
            if (!m_frontTimer->isActive())
                m_frontTimer->start(m_frontHandOverMs);
            return;
        }
    }
    if (front == 0) {
        answerSystemWide(queries, AXError::noValue, answer);
        return;
    }
    applicationInBackground(front, [this, queries, answer](const Element& application) {
        answerSystemWide(queries, Value(application), answer);
    });
}

void X11Accessibility::answerReadsAwaitingFront()
{
    if (m_frontTimer)
        m_frontTimer->stop();
    const QList<FrontRead> reads = std::exchange(m_readsAwaitingFront, {});
    for (const FrontRead& read : reads)
        readSystemWide(read.queries, read.answer, false);
}

void X11Accessibility::answerSystemWide(const QList<AttributeQuery>& queries, const AXResult<Value>& front,
                                        const std::function<void(const AttributeResults&)>& answer)
{
    AttributeResults results;
    qsizetype focusedAt = -1;
    std::optional<Element> application;
    for (qsizetype i = 0; i < queries.size(); ++i) {
        const AttributeQuery& query = queries[i];
        if (query.kind == AttributeQuery::Kind::parameterized) {
            results.append(AXError::parameterizedAttributeUnsupported);
        } else if (query.kind == AttributeQuery::Kind::settable) {
            const AXResult<bool> settable = localSettable(*refOf(systemWideElement()), query.attribute);
            results.append(settable.ok() ? AXResult<Value>(Value(*settable)) : AXResult<Value>(settable.error()));
        } else if (query.attribute == QLatin1String(ax::role)) {
            results.append(AXResult<Value>(Value(name(ax::systemWideRole))));
        } else if (query.attribute == QLatin1String(ax::focusedApplication)
                   || query.attribute == QLatin1String(ax::focusedUIElement)) {
            // The window manager and the bus tell which application is in front, not the
            // application itself.
            if (front.ok())
                application = front->toElement();
            if (query.attribute == QLatin1String(ax::focusedApplication) || !front.ok()) {
                results.append(front);
            } else {
                results.append(AXError::failure);
                focusedAt = i; // the application answers it, in the background
            }
        } else {
            results.append(AXError::attributeUnsupported);
        }
    }
    if (focusedAt < 0 || !application) {
        answer(results);
        return;
    }
    queryAttributesInBackground(*application, {AttributeQuery::valueOf(name(ax::focusedUIElement))}, nullptr,
                                [answer, results, focusedAt](const AttributeResults& focused) mutable {
                                    results[focusedAt] = focused.value(0, AXResult<Value>(AXError::failure));
                                    answer(results);
                                });
}

void X11Accessibility::applicationInBackground(pid_t pid, std::function<void(const Element& application)> done)
{
    // Known already (or never asked of the registry): no call at all, as on the spot.
    if (!m_reader || pid == getpid() || m_applications.find(pid)) {
        done(applicationElement(pid));
        return;
    }
    m_reader->applications([this, pid, done = std::move(done)](
                               const std::optional<QList<AtspiBackgroundReader::Application>>& applications) {
        // What the walk on the spot finds: the registry's application of that process, or the
        // stand-in of an application without AT-SPI (also when the registry did not answer).
        AtspiAccessible* found = nullptr;
        for (const AtspiBackgroundReader::Application& application : applications.value_or(QList<AtspiBackgroundReader::Application>{})) {
            if (application.pid <= 0)
                continue;
            m_pidByBus.insert(application.bus, application.pid);
            if (application.pid != pid || found)
                continue;
            if (const std::optional<std::shared_ptr<AtspiAccessible>> known = m_applications.find(pid)) {
                found = known->get(); // found by another question meanwhile
                continue;
            }
            // Made from its name, as AT-SPI makes the objects its events name: no call.
            const QByteArray busName = application.bus.toUtf8();
            AtspiAccessible* accessible = _atspi_ref_accessible(busName.constData(), "/org/a11y/atspi/accessible/root");
            if (!accessible)
                continue;
            if (const std::optional<ApplicationIdentity> identity = applicationIdentity(pid, accessible)) {
                m_applications.insert(pid, std::shared_ptr<AtspiAccessible>(accessible, g_object_unref), *identity);
                found = accessible;
            } else {
                g_object_unref(accessible);
            }
        }
        done(found ? wrap(found) : Element(X11ElementRef::standIn(X11ElementRef::Kind::standInApplication, pid, 0)));
    });
}

pid_t X11Accessibility::pidOfAccessible(AtspiAccessible* accessible)
{
    const AtspiObject* object = ATSPI_OBJECT(accessible);
    const QString bus = QString::fromUtf8(object->app ? object->app->bus_name : "");
    if (const auto it = m_pidByBus.constFind(bus); it != m_pidByBus.cend())
        return *it;
    GError* error = nullptr;
    const pid_t pid = pid_t(atspi_accessible_get_process_id(accessible, &error));
    if (error) {
        g_error_free(error);
        return 0;
    }
    m_pidByBus.insert(bus, pid);
    return pid;
}

AtspiAccessible* X11Accessibility::atspiApplication(pid_t pid)
{
    if (const std::optional<std::shared_ptr<AtspiAccessible>> known = m_applications.find(pid))
        return known->get();
    GObjectPtr<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(desktop.get(), i, nullptr);
        if (!child)
            continue;
        if (pidOfAccessible(child) != pid) {
            g_object_unref(child);
            continue;
        }
        if (const std::optional<ApplicationIdentity> identity = applicationIdentity(pid, child))
            m_applications.insert(pid, std::shared_ptr<AtspiAccessible>(child, g_object_unref), *identity);
        else
            g_object_unref(child); // the application list keeps its own reference
        return child;
    }
    return nullptr;
}

Element X11Accessibility::applicationElement(pid_t pid)
{
    if (!m_started)
        return {};
    // The program's own accessible objects are never asked: it would be waiting for itself.
    if (pid != getpid()) {
        if (AtspiAccessible* application = atspiApplication(pid))
            return wrap(application);
    }
    return Element(X11ElementRef::standIn(X11ElementRef::Kind::standInApplication, pid, 0));
}

void X11Accessibility::applicationElementInBackground(pid_t pid, QObject* context,
                                                      std::function<void(const Element& application)> done)
{
    const QPointer<QObject> guard(context ? context : this);
    if (!m_started) {
        QTimer::singleShot(0, guard.data(), [done = std::move(done)] { done(Element()); });
        return;
    }
    applicationInBackground(pid, [guard, done = std::move(done)](const Element& application) {
        // Known at once or not, the answer comes on a later turn.
        QTimer::singleShot(0, guard.data(), [guard, done, application] {
            if (guard)
                done(application);
        });
    });
}

bool X11Accessibility::isStale(const std::optional<BrowserAnswer>& last, const BrowserAnswer& answer,
                               bool inputSelects)
{
    // The very answer read before the input (the same element, the same selection or caret)
    // is what a browser that has not caught up gives.
    if (last && last->inputSerial != answer.inputSerial && last->sameAs(answer))
        return true;
    // After an input that selects, an answer without a selection is the browser before it.
    // After a double click: between the two clicks, the first one took its selection away,
    // the second has not selected the word yet; no read may have seen that state before,
    // when the first click was read only once the second was in. After Shift and arrow keys
    // typed at once: the browser has not reached the first arrow yet, and the keys' own
    // reads, made meanwhile, recorded the same caret (the Shift release shows nothing new).
    // After a drag: the browser has handled the press, which left a caret where it went down,
    // and not yet the moves that select from there.
    return inputSelects && answer.start == answer.end;
}

QString X11Accessibility::roleName(int atspiRole, bool multiLine)
{
    switch (AtspiRole(atspiRole)) {
    case ATSPI_ROLE_APPLICATION: return name(ax::applicationRole);
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_ALERT: return name(ax::windowRole);
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
        return multiLine ? name(ax::textAreaRole) : name(ax::textFieldRole);
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_PASSWORD_TEXT: return name(ax::textFieldRole);
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_EDITBAR: return name(ax::textAreaRole);
    case ATSPI_ROLE_PUSH_BUTTON: return QStringLiteral("AXButton");
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX: return QStringLiteral("AXCheckBox");
    case ATSPI_ROLE_RADIO_BUTTON: return QStringLiteral("AXRadioButton");
    case ATSPI_ROLE_COMBO_BOX: return QStringLiteral("AXPopUpButton");
    case ATSPI_ROLE_MENU_BAR: return QStringLiteral("AXMenuBar");
    case ATSPI_ROLE_MENU: return QStringLiteral("AXMenu");
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM: return QStringLiteral("AXMenuItem");
    case ATSPI_ROLE_TOOL_BAR: return QStringLiteral("AXToolbar");
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON: return QStringLiteral("AXImage");
    case ATSPI_ROLE_SPLIT_PANE: return QStringLiteral("AXSplitGroup");
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE: return QStringLiteral("AXOutline");
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX: return QStringLiteral("AXList");
    case ATSPI_ROLE_TABLE: return QStringLiteral("AXTable");
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC: return QStringLiteral("AXStaticText");
    case ATSPI_ROLE_LINK: return QStringLiteral("AXLink");
    case ATSPI_ROLE_SLIDER: return QStringLiteral("AXSlider");
    case ATSPI_ROLE_SCROLL_PANE: return QStringLiteral("AXScrollArea");
    case ATSPI_ROLE_PAGE_TAB_LIST: return QStringLiteral("AXTabGroup");
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME: return QStringLiteral("AXWebArea");
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_TERMINAL: return QStringLiteral("AXGroup");
    default: return QStringLiteral("AXUnknown");
    }
}

// ---- reads --------------------------------------------------------------------------------

AXResult<Value> X11Accessibility::standInAttribute(const Element& element, const QString& attribute)
{
    const X11ElementRef* ref = refOf(element);
    if (!processAlive(ref->pid))
        return AXError::invalidElement;
    const bool isWindow = ref->kind == X11ElementRef::Kind::standInWindow;
    if (attribute == QLatin1String(ax::role))
        return Value(name(isWindow ? ax::windowRole : ax::applicationRole));
    if (!isWindow) {
        if (attribute == QLatin1String(ax::focusedUIElement) || attribute == QLatin1String(ax::focusedWindow)) {
            const XWindow window = m_workspace.windowOf(ref->pid);
            if (!window)
                return AXError::noValue;
            return Value(Element(X11ElementRef::standIn(X11ElementRef::Kind::standInWindow, ref->pid, window)));
        }
        return AXError::attributeUnsupported;
    }
    if (attribute == QLatin1String(ax::title))
        return Value(m_connection.windowTitle(ref->window));
    return AXError::attributeUnsupported;
}

// ---- writes -------------------------------------------------------------------------------

AXError X11Accessibility::setAttributeValue(const Element& element, const QString& attribute, const Value& value)
{
    const X11ElementRef* ref = refOf(element);
    if (!ref)
        return AXError::illegalArgument;
    if (!trusted())
        return AXError::apiDisabled;
    if (ref->kind != X11ElementRef::Kind::accessible)
        return AXError::attributeUnsupported;
    memo().forget();
    if (hasState(ref->accessible, ATSPI_STATE_DEFUNCT))
        return AXError::invalidElement;
    const AXError result = writeText(ref->accessible, attribute, value);
    memo().forget();
    return result;
}

AXError X11Accessibility::writeText(AtspiAccessible* accessible, const QString& attribute, const Value& value)
{
    GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    if (!text)
        return AXError::attributeUnsupported;
    GError* error = nullptr;

    if (attribute == QLatin1String(ax::selectedTextRange)) {
        const std::optional<TextRange> range = value.toRange();
        if (!range || range->location < 0 || range->length < 0)
            return AXError::illegalArgument;
        const QString prefix =
            takeString(atspi_text_get_text(text.get(), 0, gint(range->location + range->length), &error));
        if (error)
            return takeError(error);
        const gint start = gint(charactersFromUtf16(prefix, range->location));
        const gint end = gint(charactersFromUtf16(prefix, range->location + range->length));
        if (start == end)
            atspi_text_set_caret_offset(text.get(), start, &error);
        else if (atspi_text_get_n_selections(text.get(), nullptr) > 0)
            atspi_text_set_selection(text.get(), 0, start, end, &error);
        else
            atspi_text_add_selection(text.get(), start, end, &error);
        return error ? takeError(error) : AXError::success;
    }

    const bool selected = attribute == QLatin1String(ax::selectedText);
    if (!selected && attribute != QLatin1String(ax::value))
        return AXError::attributeUnsupported;
    const std::optional<QString> newText = value.toString();
    if (!newText)
        return AXError::illegalArgument;
    GObjectPtr<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible));
    if (!editable || !hasState(accessible, ATSPI_STATE_EDITABLE))
        return AXError::attributeUnsupported;
    const QByteArray utf8 = newText->toUtf8();
    const QString before = takeString(atspi_text_get_text(text.get(), 0, -1, &error));
    if (error)
        return takeError(error);
    if (!selected) {
        atspi_editable_text_set_text_contents(editable.get(), utf8.constData(), &error);
        if (error)
            return takeError(error);
        return showsText(text.get(), *newText) ? AXError::success : AXError::cannotComplete;
    }

    // Replace the selected characters and leave the caret after the new text.
    const auto [start, end] = selectedCharacterRange(accessible, text.get(), &error);
    if (error)
        return takeError(error);
    if (end > start && !atspi_editable_text_delete_text(editable.get(), start, end, &error))
        return takeError(error);
    if (!utf8.isEmpty() && !atspi_editable_text_insert_text(editable.get(), start, utf8.constData(), utf8.size(), &error))
        return takeError(error);
    const gint inserted = gint(newText->toUcs4().size());
    atspi_text_set_caret_offset(text.get(), start + inserted, nullptr);

    // Some applications answer these calls as done and change nothing, or move only the
    // caret: the write counts only when the text shows the replacement.
    const qint64 startUnits = utf16FromCharacters(before, start);
    const qint64 endUnits = utf16FromCharacters(before, end);
    const QString expected = before.left(startUnits) + *newText + before.mid(endUnits);
    if (showsText(text.get(), expected))
        return AXError::success;
    // Untouched text gets its selection back, so that a paste still replaces it.
    if (takeString(atspi_text_get_text(text.get(), 0, -1, nullptr)) == before && end > start) {
        if (atspi_text_get_n_selections(text.get(), nullptr) > 0)
            atspi_text_set_selection(text.get(), 0, start, end, nullptr);
        else
            atspi_text_add_selection(text.get(), start, end, nullptr);
    }
    QLOG_WARNING(QStringLiteral("The application took the text write but its text does not show it"));
    return AXError::cannotComplete;
}

bool X11Accessibility::showsText(AtspiText* text, const QString& expected)
{
    // Applications that edit on another thread or process show the change a little later.
    QElapsedTimer clock;
    clock.start();
    while (true) {
        GError* error = nullptr;
        const QString now = takeString(atspi_text_get_text(text, 0, -1, &error));
        if (error)
            g_error_free(error);
        else if (now == expected)
            return true;
        if (clock.elapsed() >= writeConfirmationMs)
            return false;
        g_usleep(20 * 1000);
    }
}

AXResult<pid_t> X11Accessibility::pid(const Element& element)
{
    const X11ElementRef* ref = refOf(element);
    if (!ref || ref->kind == X11ElementRef::Kind::systemWide)
        return AXError::illegalArgument;
    if (ref->kind != X11ElementRef::Kind::accessible)
        return ref->pid;
    const pid_t owner = pidOfAccessible(ref->accessible);
    if (owner <= 0)
        return AXError::invalidElement;
    return owner;
}

// ---- reads in the background --------------------------------------------------------------

void X11Accessibility::copyAttributeValuesInBackground(const Element& element, const QStringList& attributes,
                                                       QObject* context,
                                                       std::function<void(const AttributeResults&)> done)
{
    QList<AttributeQuery> queries;
    for (const QString& attribute : attributes)
        queries.append(AttributeQuery::valueOf(attribute));
    queryAttributesInBackground(element, queries, context, std::move(done));
}

void X11Accessibility::queryAttributesInBackground(const Element& element, const QList<AttributeQuery>& queries,
                                                   QObject* context, std::function<void(const AttributeResults&)> done)
{
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    const auto answerLater = [this, guard, hasContext, done](const AttributeResults& results) {
        QTimer::singleShot(0, this, [guard, hasContext, done, results] {
            if (!hasContext || guard)
                done(results);
        });
    };
    const auto allFail = [&queries](AXError error) {
        AttributeResults results;
        for (qsizetype i = 0; i < queries.size(); ++i)
            results.append(error);
        return results;
    };
    const X11ElementRef* ref = refOf(element);
    if (!ref) {
        answerLater(allFail(AXError::illegalArgument));
        return;
    }
    if (!trusted()) {
        answerLater(allFail(AXError::apiDisabled));
        return;
    }
    if (ref->kind == X11ElementRef::Kind::systemWide) {
        // Right after a press on an application's window the window manager may not have
        // activated it yet: the read waits for the active window to change (an X event, not a
        // sleep) or for its time to run out, and the main loop keeps turning meanwhile.
        const auto answer = [answerLater](const AttributeResults& results) { answerLater(results); };
        if (awaitsActivation()) {
            m_readsAwaitingActivation.append({queries, answer});
            if (!m_activationTimer) {
                m_activationTimer = new QTimer(this);
                m_activationTimer->setSingleShot(true);
                connect(m_activationTimer, &QTimer::timeout, this, [this] {
                    // A later press on another inactive window has its own time.
                    if (awaitsActivation())
                        startActivationTimer();
                    else
                        answerReadsOfFront();
                });
            }
            startActivationTimer();
            return;
        }
        readSystemWide(queries, answer);
        return;
    }
    if (ref->kind == X11ElementRef::Kind::standInApplication || ref->kind == X11ElementRef::Kind::standInWindow) {
        // Read from the X server and what the program keeps, which answer whatever an
        // application does. The PRIMARY selection's text is the exception: its owner sends it,
        // and an application without AT-SPI has no other way to tell its selection; it is read
        // by the PRIMARY reader's thread.
        AttributeResults results;
        QList<qsizetype> primaryAt; // the queries the PRIMARY selection answers
        for (const AttributeQuery& query : queries) {
            if (query.kind == AttributeQuery::Kind::parameterized) {
                results.append(AXError::parameterizedAttributeUnsupported);
            } else if (query.kind == AttributeQuery::Kind::settable) {
                const AXResult<bool> settable = localSettable(*ref, query.attribute);
                results.append(settable.ok() ? AXResult<Value>(Value(*settable)) : AXResult<Value>(settable.error()));
            } else if (ref->kind == X11ElementRef::Kind::standInWindow
                       && query.attribute == QLatin1String(ax::selectedText) && processAlive(ref->pid)) {
                primaryAt.append(results.size());
                results.append(AXError::failure);
            } else {
                results.append(standInAttribute(element, query.attribute));
            }
        }
        if (primaryAt.isEmpty()) {
            answerLater(results);
            return;
        }
        if (!m_primaryReader)
            m_primaryReader = std::make_unique<PrimarySelectionReader>();
        // The application takes PRIMARY when it has handled the click or key that selected, which
        // may be just after the program saw that input: it is given until the settling time, and
        // after keys typed at once its selections are followed up to the last key's.
        const int settleMs = m_inputClock.isValid() ? int(std::max<qint64>(0, settleAfterInputMs - m_inputClock.elapsed())) : 0;
        m_primaryReader->read(ref->window, settleMs, m_inputSelectsByKeys, [answerLater, results, primaryAt](const AXResult<Value>& text) mutable {
            for (const qsizetype i : primaryAt)
                results[i] = text;
            answerLater(results);
        });
        return;
    }
    if (ref->kind != X11ElementRef::Kind::accessible || !m_reader) {
        answerLater(allFail(AXError::attributeUnsupported));
        return;
    }
    AtspiBackgroundReader::Request request;
    request.object = {ref->bus, ref->path};
    request.epoch = m_readEpoch;
    // Value reads first, as the reader answers them; the others after, each remembered by where
    // its answer goes.
    QList<qsizetype> order; // for each answer of the reader, the query it answers
    QList<qsizetype> unsupported;
    for (qsizetype i = 0; i < queries.size(); ++i) {
        if (queries[i].kind == AttributeQuery::Kind::value) {
            request.attributes.append(queries[i].attribute);
            order.append(i);
        }
    }
    for (qsizetype i = 0; i < queries.size(); ++i) {
        const AttributeQuery& query = queries[i];
        if (query.kind == AttributeQuery::Kind::settable) {
            request.queries.append({AtspiBackgroundReader::Query::Kind::settable, query.attribute, {}});
            order.append(i);
        } else if (query.kind == AttributeQuery::Kind::parameterized) {
            const std::optional<TextRange> range = query.parameter ? query.parameter->toRange() : std::nullopt;
            if (query.attribute != QLatin1String(ax::boundsForRange) || !range) {
                unsupported.append(i);
                continue;
            }
            request.queries.append({AtspiBackgroundReader::Query::Kind::boundsForRange, query.attribute, *range});
            order.append(i);
        }
    }
    if (AtspiAccessible* heard = m_focusedByBus.value(ref->bus)) {
        const AtspiObject* object = ATSPI_OBJECT(heard);
        request.heardFocus = {ref->bus, QString::fromUtf8(object->path ? object->path : "")};
    }
    // A browser may not have caught up with the last input (see mayLagBehindInput): the reader
    // asks it again while its answer is stale, within the settling time; whether the
    // application is a browser the reader finds out itself.
    const bool asksFocus = std::any_of(queries.cbegin(), queries.cend(), [](const AttributeQuery& query) {
        return query.kind == AttributeQuery::Kind::value && query.attribute == QLatin1String(ax::focusedUIElement);
    });
    if (asksFocus && m_inputClock.isValid() && m_inputClock.elapsed() < settleAfterInputMs
        && !(m_busesHeardSinceInput.contains(ref->bus) && !m_inputSelects) && !(inputQueued && inputQueued())) {
        AtspiBackgroundReader::CatchUp catchUp;
        if (const auto last = m_lastAnswerByBus.constFind(ref->bus); last != m_lastAnswerByBus.cend())
            catchUp.before = AtspiBackgroundReader::FocusSelection{last->path, last->start, last->end, last->inputSerial};
        catchUp.inputSerial = m_contentInputSerial;
        catchUp.inputSelects = m_inputSelects;
        catchUp.until = std::chrono::steady_clock::now()
            + std::chrono::milliseconds(settleAfterInputMs - m_inputClock.elapsed());
        request.catchUp = catchUp;
    }
    m_reader->read(request, [this, guard, hasContext, done, queries, order, unsupported, bus = ref->bus, element](
                                const QList<AtspiBackgroundReader::Answer>& answers) {
        for (const AtspiBackgroundReader::Answer& answer : answers) {
            if (const std::optional<AtspiBackgroundReader::FocusSelection>& seen = answer.focusSelection)
                m_lastAnswerByBus.insert(bus, BrowserAnswer{seen->path, seen->start, seen->end, seen->inputSerial});
        }
        if (hasContext && !guard)
            return;
        AttributeResults results(queries.size(), AXResult<Value>(AXError::failure));
        for (const qsizetype i : unsupported) {
            const bool boundsRead = queries[i].attribute == QLatin1String(ax::boundsForRange);
            results[i] = boundsRead ? AXError::illegalArgument : AXError::parameterizedAttributeUnsupported;
        }
        for (qsizetype n = 0; n < answers.size() && n < order.size(); ++n) {
            const AtspiBackgroundReader::Answer& answer = answers[n];
            const qsizetype i = order[n];
            if (answer.object) {
                // The application may have quit while it was read: its objects are gone with it.
                const X11ElementRef* read = refOf(element);
                if (answer.object->bus == bus && read && read->kind == X11ElementRef::Kind::accessible
                    && !applicationHeld(read->accessible)) {
                    results[i] = AXError::invalidElement;
                    continue;
                }
                // Made from its name, as AT-SPI makes the objects its events name: no call.
                const QByteArray busName = answer.object->bus.toUtf8();
                const QByteArray path = answer.object->path.toUtf8();
                GObjectPtr<AtspiAccessible> accessible(_atspi_ref_accessible(busName.constData(), path.constData()));
                results[i] = accessible ? AXResult<Value>(Value(wrap(accessible.get())))
                                        : AXResult<Value>(AXError::failure);
            } else if (answer.string) {
                results[i] = Value(*answer.string);
            } else if (answer.number) {
                results[i] = Value(*answer.number);
            } else if (answer.range) {
                results[i] = Value(*answer.range);
            } else if (answer.boolean) {
                results[i] = Value(*answer.boolean);
            } else if (answer.rect) {
                results[i] = Value(m_screens.accessibilityFromRoot(*answer.rect));
            } else if (answer.error == AXError::noValue && queries[i].kind == AttributeQuery::Kind::value
                       && queries[i].attribute == QLatin1String(ax::focusedUIElement)) {
                // An application on the bus that shows nothing of its windows (a browser whose
                // page accessibility is off, a Qt program started before accessibility was on) is
                // read like one without AT-SPI, through its window.
                const pid_t owner = m_pidByBus.value(bus, 0);
                const XWindow window = owner > 0 ? m_workspace.windowOf(owner) : 0;
                results[i] = window ? AXResult<Value>(Value(Element(X11ElementRef::standIn(
                                          X11ElementRef::Kind::standInWindow, owner, window))))
                                    : AXResult<Value>(AXError::noValue);
            } else {
                results[i] = answer.error;
            }
        }
        done(results);
    });
}

void X11Accessibility::setAttributeValueInBackground(const Element& element, const QString& attribute,
                                                     const Value& value, QObject* context,
                                                     std::function<void(AXError error)> done)
{
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    const auto answer = [this, guard, hasContext, done](AXError error) {
        // What was read of the application before the write no longer holds.
        memo().forget();
        ++m_readEpoch;
        if (!hasContext || guard)
            done(error);
    };
    const auto answerLater = [this, answer](AXError error) { QTimer::singleShot(0, this, [answer, error] { answer(error); }); };
    const X11ElementRef* ref = refOf(element);
    if (!ref) {
        answerLater(AXError::illegalArgument);
        return;
    }
    if (!trusted()) {
        answerLater(AXError::apiDisabled);
        return;
    }
    const bool textWrite = attribute == QLatin1String(ax::selectedText) || attribute == QLatin1String(ax::value);
    if (ref->kind != X11ElementRef::Kind::accessible || !textWrite || !m_reader) {
        answerLater(AXError::attributeUnsupported);
        return;
    }
    const std::optional<QString> text = value.toString();
    if (!text) {
        answerLater(AXError::illegalArgument);
        return;
    }
    m_reader->write({{ref->bus, ref->path}, attribute, *text}, answer);
}

// ---- notifications ------------------------------------------------------------------------

AXResult<std::shared_ptr<Observer>> X11Accessibility::createObserver(pid_t pid, ObserverCallback callback)
{
    if (!m_started)
        return AXError::cannotComplete;
    if (!trusted())
        return AXError::apiDisabled;
    auto observer = std::make_shared<X11Observer>(pid, std::move(callback));
    m_observers.removeIf([](const std::weak_ptr<X11Observer>& weak) { return weak.expired(); });
    m_observers.append(observer);
    return std::shared_ptr<Observer>(observer);
}

AXError X11Accessibility::addNotification(Observer& observer, const Element& element, const QString& notification,
                                          void* context)
{
    auto* x = dynamic_cast<X11Observer*>(&observer);
    if (!x)
        return AXError::invalidObserver;
    const X11ElementRef* ref = refOf(element);
    if (!ref)
        return AXError::illegalArgument;
    if (!trusted())
        return AXError::apiDisabled;
    const bool standIn =
        ref->kind == X11ElementRef::Kind::standInApplication || ref->kind == X11ElementRef::Kind::standInWindow;
    if (standIn && notification == QLatin1String(ax::selectedTextChanged))
        return watchPrimaryOf(*x, element, context);
    if (ref->kind != X11ElementRef::Kind::accessible || !notificationNames().contains(notification))
        return AXError::notificationUnsupported;
    if (x->find(element, notification) >= 0)
        return AXError::notificationAlreadyRegistered;
    x->registrations.append({element, notification, context});
    return AXError::success;
}

AXError X11Accessibility::watchPrimaryOf(X11Observer& observer, const Element& element, void* context)
{
    // An application without AT-SPI tells its selection only by taking PRIMARY: each time it
    // does, the selection is announced changed.
    const X11ElementRef* ref = refOf(element);
    const XWindow window = ref->window ? ref->window : m_workspace.windowOf(ref->pid);
    if (!window || !m_connection.tracksSelections())
        return AXError::notificationUnsupported;
    const QString notification = QString::fromLatin1(ax::selectedTextChanged);
    if (observer.find(element, notification) >= 0)
        return AXError::notificationAlreadyRegistered;
    observer.registrations.append({element, notification, context});
    if (!m_primaryReader)
        m_primaryReader = std::make_unique<PrimarySelectionReader>();
    const pid_t pid = ref->pid;
    m_primaryReader->watch(window, [this, pid] { primaryTaken(pid); });
    return AXError::success;
}

void X11Accessibility::primaryTaken(pid_t pid)
{
    m_observers.removeIf([](const std::weak_ptr<X11Observer>& weak) { return weak.expired(); });
    bool listened = false;
    for (const std::weak_ptr<X11Observer>& weak : std::as_const(m_observers)) {
        const std::shared_ptr<X11Observer> observer = weak.lock();
        if (!observer || observer->pid() != pid)
            continue;
        const QList<X11Observer::Registration> registrations = observer->registrations;
        for (const X11Observer::Registration& registration : registrations) {
            const X11ElementRef* ref = refOf(registration.element);
            if (!ref || ref->kind == X11ElementRef::Kind::accessible
                || registration.notification != QLatin1String(ax::selectedTextChanged))
                continue;
            listened = true;
            observer->callback(*observer, registration.element, registration.notification, registration.context);
        }
    }
    // Nobody listens any more: the watch ends.
    if (!listened && m_primaryReader)
        m_primaryReader->stopWatching();
}

AXError X11Accessibility::removeNotification(Observer& observer, const Element& element, const QString& notification)
{
    auto* x = dynamic_cast<X11Observer*>(&observer);
    if (!x)
        return AXError::invalidObserver;
    const qsizetype index = x->find(element, notification);
    if (index < 0)
        return AXError::notificationNotRegistered;
    x->registrations.removeAt(index);
    return AXError::success;
}

void X11Accessibility::onEvent(AtspiEvent* event, void* self)
{
    static_cast<X11Accessibility*>(self)->handleEvent(event);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void X11Accessibility::handleEvent(AtspiEvent* event)
{
    // Runs inside AT-SPI's dispatch, possibly in the middle of one of our own calls: it only
    // records, and hands notifications to the main loop.
    if (!event || !event->source)
        return;
    // An object of AT-SPI's ending is no news from the application, and its source must not be
    // held: holding it would bring the object back, and letting go of it again would announce
    // its end again, one turn of the event loop after another for as long as the program runs.
    if (lettingGo > 0 || announcesOwnObjectsEnd(event))
        return;
    const AtspiObject* object = ATSPI_OBJECT(event->source);
    const QString bus = QString::fromUtf8(object->app ? object->app->bus_name : "");
    const QByteArray type(event->type ? event->type : "");
    m_busesHeardSinceInput.insert(bus);
    ++m_eventsHeard;
    memo().forget();
    ++m_readEpoch;
    if (type.startsWith("object:state-changed:focused")) {
        AtspiAccessible* previous = m_focusedByBus.value(bus);
        if (event->detail1) {
            m_focusedByBus.insert(bus, ATSPI_ACCESSIBLE(g_object_ref(event->source)));
            if (previous)
                g_object_unref(previous);
        } else if (previous && previous == event->source) {
            m_focusedByBus.remove(bus);
            g_object_unref(previous);
        }
    }
    const QString notification = notificationOf(event->type, event->detail1);
    if (notification.isEmpty())
        return;
    m_observers.removeIf([](const std::weak_ptr<X11Observer>& weak) { return weak.expired(); });
    // At exit the pending hand-overs are dropped with the event queue locked, and dropping one
    // lets go of an element, which can bring us here again: posting then would wait for ever.
    if (QCoreApplication::closingDown())
        return;
    // Only what someone listens to is handed on (and only then is the source held): the
    // notification on that element, or on its application.
    const QString path = QString::fromUtf8(object->path ? object->path : "");
    const bool listened = std::any_of(m_observers.cbegin(), m_observers.cend(), [&](const std::weak_ptr<X11Observer>& weak) {
        const std::shared_ptr<X11Observer> observer = weak.lock();
        return observer && std::any_of(observer->registrations.cbegin(), observer->registrations.cend(),
                                       [&](const X11Observer::Registration& registration) {
            const X11ElementRef* ref = refOf(registration.element);
            return registration.notification == notification && ref && ref->kind == X11ElementRef::Kind::accessible
                && ref->bus == bus && (ref->path == path || ref->path == QLatin1String(applicationRootPath));
        });
    });
    if (!listened)
        return;
    const Element source = wrap(event->source);
    ++m_pendingNotifications;
    QTimer::singleShot(0, this, [this, source, notification, bus] {
        --m_pendingNotifications;
        const pid_t owner = m_pidByBus.value(bus, -1);
        for (const std::weak_ptr<X11Observer>& weak : std::as_const(m_observers)) {
            const std::shared_ptr<X11Observer> observer = weak.lock();
            if (!observer || (owner >= 0 && observer->pid() != owner))
                continue;
            const QList<X11Observer::Registration> registrations = observer->registrations;
            for (const X11Observer::Registration& registration : registrations) {
                if (registration.notification != notification)
                    continue;
                const X11ElementRef* ref = refOf(registration.element);
                const bool onApplication = ref && ref->kind == X11ElementRef::Kind::accessible && ref->bus == bus
                    && ref->path == QLatin1String(applicationRootPath);
                if (registration.element == source || onApplication)
                    observer->callback(*observer, source, notification, registration.context);
            }
        }
    });
}

} // namespace platform::x11
