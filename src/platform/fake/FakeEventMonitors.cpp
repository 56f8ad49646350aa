/*
 * Simulates the desktop's event monitors: global and local monitors share one list, each with an
 * id from a counter. A test injects an event; it first moves the simulated pointer for mouse
 * events, then runs over a snapshot of the list. Every handler is rechecked against the live list,
 * so removal during dispatch takes effect at once. Global dispatch counts key and mouse-down
 * presses on the application and holds back key events without accessibility trust. Local dispatch
 * chains the handlers, each getting the previous result. keyCodeOf maps Qt key events to the
 * platform's key codes.
 */
#include "platform/fake/FakeEventMonitors.h"

#include "platform/fake/FakePlatform.h"

#include <QHash>
#include <QKeyEvent>

namespace platform::fake {

FakeEventMonitors::FakeEventMonitors(FakePlatform& platform) : m_platform(platform) {}

FakeEventMonitors::~FakeEventMonitors() = default;

std::optional<MonitorToken> FakeEventMonitors::addGlobalMonitor(EventMask mask, GlobalHandler handler)
{
    if (!m_available || !handler)
        return std::nullopt;
    // Ids start at 1 and are never reused, so a stale token cannot remove a later monitor.
    const quint64 id = m_nextId++;
    // The handler sits behind a shared_ptr so the snapshots taken during dispatch share it instead
    // of copying it.
    m_monitors.append({id, false, mask, std::make_shared<GlobalHandler>(std::move(handler)), nullptr});
    return MonitorToken{id, false};
}

std::optional<MonitorToken> FakeEventMonitors::addLocalMonitor(EventMask mask, LocalHandler handler)
{
    if (!m_available || !handler)
        return std::nullopt;
    const quint64 id = m_nextId++;
    m_monitors.append({id, true, mask, nullptr, std::make_shared<LocalHandler>(std::move(handler))});
    return MonitorToken{id, true};
}

void FakeEventMonitors::removeMonitor(const MonitorToken& token)
{
    // Both id and kind must match; an unknown or already removed token changes nothing.
    m_monitors.removeIf([&token](const Monitor& monitor) {
        return monitor.id == token.id && monitor.isLocal == token.isLocal;
    });
}

std::optional<quint16> FakeEventMonitors::keyCodeOf(const QKeyEvent& event) const
{
    using namespace keycode;
    static const quint16 digitRow[] = {digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9, digit0};
    const quint32 scanCode = event.nativeScanCode();
    // Native scan codes 10 to 19 are the digit row in order 1 … 9, 0, so scan code 19 gives
    // digitRow[9], digit0.
    if (scanCode >= 10 && scanCode <= 19)
        return digitRow[scanCode - 10];
    // Any other nonzero scan code has no mapping; only events without a scan code fall through to
    // the Qt key table.
    if (scanCode != 0)
        return std::nullopt;
    // Keypad keys are never mapped by their Qt key, so a keypad 1 yields none rather than digit1.
    if (event.modifiers().testFlag(Qt::KeypadModifier))
        return std::nullopt;
    // Built once on first use; C++ initializes a function-local static only once, even across
    // threads.
    static const QHash<int, quint16> byQtKey = [] {
        QHash<int, quint16> table = {
            {Qt::Key_1, digit1}, {Qt::Key_2, digit2}, {Qt::Key_3, digit3}, {Qt::Key_4, digit4},
            {Qt::Key_5, digit5}, {Qt::Key_6, digit6}, {Qt::Key_7, digit7}, {Qt::Key_8, digit8},
            {Qt::Key_9, digit9}, {Qt::Key_0, digit0}, {Qt::Key_Minus, minus}, {Qt::Key_Equal, equal},
            {Qt::Key_Return, returnKey}, {Qt::Key_Enter, keypadEnter}, {Qt::Key_Tab, tab},
            {Qt::Key_Space, space}, {Qt::Key_Escape, escape}, {Qt::Key_Backspace, deleteKey},
            {Qt::Key_Left, leftArrow}, {Qt::Key_Right, rightArrow}, {Qt::Key_Down, downArrow},
            {Qt::Key_Up, upArrow},
        };
        const quint16 letters[] = {a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z};
        // Qt::Key_A to Qt::Key_Z are consecutive values, so Qt::Key_A + 2 (Key_C) maps to c.
        for (int letter = 0; letter < 26; ++letter)
            table.insert(Qt::Key_A + letter, letters[letter]);
        return table;
    }();
    const auto found = byQtKey.constFind(event.key());
    if (found == byQtKey.constEnd())
        return std::nullopt;
    return *found;
}

bool FakeEventMonitors::isInstalled(quint64 id) const
{
    // Checks the live list, not the snapshot, so a monitor removed by an earlier handler for the
    // same event is skipped.
    return std::any_of(m_monitors.cbegin(), m_monitors.cend(), [id](const Monitor& m) { return m.id == id; });
}

void FakeEventMonitors::noteMouseLocation(const Event& event)
{
    if (isMouseEventType(event.type))
        m_platform.screens().setMouseLocation(event.locationInScreen);
}

int FakeEventMonitors::injectGlobalEvent(const Event& event)
{
    noteMouseLocation(event);
    // Presses are counted before the trust check, so a key down counts even when no global monitor
    // may see it.
    if (event.type == EventType::keyDown || event.type == EventType::leftMouseDown
        || event.type == EventType::rightMouseDown || event.type == EventType::otherMouseDown)
        m_platform.application().notePress();
    const bool isKeyEvent = !isMouseEventType(event.type);
    // Anything that is not a mouse event counts as a key event here; without accessibility trust
    // it reaches no global monitor and 0 is returned.
    if (isKeyEvent && !m_platform.accessibility().trusted())
        return 0;
    // A snapshot, because handlers may install and remove monitors while they run.
    const QList<Monitor> monitors = m_monitors;
    int called = 0;
    for (const Monitor& monitor : monitors) {
        if (monitor.isLocal || !maskMatches(monitor.mask, event.type) || !isInstalled(monitor.id))
            continue;
        (*monitor.global)(event);
        ++called;
    }
    return called;
}

std::optional<Event> FakeEventMonitors::injectLocalEvent(const Event& event)
{
    noteMouseLocation(event);
    const QList<Monitor> monitors = m_monitors;
    // Each matching local monitor receives the previous monitor's output, and the mask is tested
    // against the current event's type, so a handler that changes the type changes which later
    // monitors match.
    std::optional<Event> current = event;
    for (const Monitor& monitor : monitors) {
        if (!monitor.isLocal || !maskMatches(monitor.mask, current->type) || !isInstalled(monitor.id))
            continue;
        current = (*monitor.local)(*current);
        // A handler returning none swallows the event and no later monitor runs.
        if (!current)
            return std::nullopt;
    }
    return current;
}

int FakeEventMonitors::globalMonitorCount() const
{
    return int(std::count_if(m_monitors.cbegin(), m_monitors.cend(), [](const Monitor& m) { return !m.isLocal; }));
}

int FakeEventMonitors::localMonitorCount() const
{
    return int(std::count_if(m_monitors.cbegin(), m_monitors.cend(), [](const Monitor& m) { return m.isLocal; }));
}

} // namespace platform::fake
