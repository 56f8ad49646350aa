#pragma once

#include "platform/EventMonitors.h"

#include <QList>

#include <memory>

namespace platform::fake {

class FakePlatform;

// Monitors of the simulated desktop. Tests inject the user's input: events "sent to other
// applications" go to the global monitors, events "sent to the program's windows" through
// the local ones. Like the real desktop:
// - a monitor gets only the event types of its mask, and nothing once removed (also when it
//   is removed by an earlier handler for the same event);
// - global monitors get key events (keyDown, keyUp, flagsChanged) only while the process is
//   trusted for accessibility;
// - a mouse event moves the pointer (FakeScreens::mouseLocation) to its location first.
class FakeEventMonitors final : public EventMonitors {
public:
    explicit FakeEventMonitors(FakePlatform& platform);
    ~FakeEventMonitors() override;

    std::optional<MonitorToken> addGlobalMonitor(EventMask mask, GlobalHandler handler) override;
    std::optional<MonitorToken> addLocalMonitor(EventMask mask, LocalHandler handler) override;
    void removeMonitor(const MonitorToken& token) override;
    // The simulated keyboard is a PC keyboard under X: a key event's native scan code is its
    // X key code (10 … 19 the digit row, whatever the layout types there); an event made
    // without one (QTest's) is placed by Qt's key as on a US layout.
    std::optional<quint16> keyCodeOf(const QKeyEvent& event) const override;

    // ---- test control -------------------------------------------------------------------
    // Returns how many global monitors were called.
    int injectGlobalEvent(const Event& event);
    // Runs the event through the local monitors; returns what reaches the program's window,
    // or none when a monitor swallowed it.
    std::optional<Event> injectLocalEvent(const Event& event);
    int globalMonitorCount() const;
    int localMonitorCount() const;
    // While unavailable, installing a monitor returns none.
    void setAvailable(bool available) { m_available = available; }

private:
    struct Monitor {
        quint64 id = 0;
        bool isLocal = false;
        EventMask mask = 0;
        std::shared_ptr<GlobalHandler> global;
        std::shared_ptr<LocalHandler> local;
    };
    bool isInstalled(quint64 id) const;
    void noteMouseLocation(const Event& event);

    FakePlatform& m_platform;
    QList<Monitor> m_monitors;
    quint64 m_nextId = 1;
    bool m_available = true;
};

} // namespace platform::fake
