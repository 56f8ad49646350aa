#include "platform/fake/FakeEventMonitors.h"

#include "platform/fake/FakePlatform.h"

namespace platform::fake {

FakeEventMonitors::FakeEventMonitors(FakePlatform& platform) : m_platform(platform) {}

FakeEventMonitors::~FakeEventMonitors() = default;

std::optional<MonitorToken> FakeEventMonitors::addGlobalMonitor(EventMask mask, GlobalHandler handler)
{
    if (!m_available || !handler)
        return std::nullopt;
    const quint64 id = m_nextId++;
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
    m_monitors.removeIf([&token](const Monitor& monitor) {
        return monitor.id == token.id && monitor.isLocal == token.isLocal;
    });
}

bool FakeEventMonitors::isInstalled(quint64 id) const
{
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
    const bool isKeyEvent = !isMouseEventType(event.type);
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
    std::optional<Event> current = event;
    for (const Monitor& monitor : monitors) {
        if (!monitor.isLocal || !maskMatches(monitor.mask, current->type) || !isInstalled(monitor.id))
            continue;
        current = (*monitor.local)(*current);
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
