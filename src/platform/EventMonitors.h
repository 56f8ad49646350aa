#pragma once

#include "platform/Events.h"

#include <functional>
#include <optional>

class QKeyEvent;

namespace platform {

// The handle of an installed monitor. Opaque to callers; only compared and handed back.
struct MonitorToken {
    quint64 id = 0;
    bool isLocal = false;
    friend bool operator==(const MonitorToken&, const MonitorToken&) = default;
};

// Watching the user's input.
// A global monitor sees events sent to OTHER applications (never the program's own windows),
// and cannot change them; key events reach it only while the process is trusted for
// accessibility. A local monitor sees the events the program's own windows are about to
// receive, on the main thread, and may let each through (return it, possibly changed) or
// swallow it (return nothing). Local monitors run in the order they were installed; a
// swallowed event reaches no later monitor.
class EventMonitors {
public:
    using EventMask = platform::EventMask;
    using GlobalHandler = std::function<void(const Event&)>;
    using LocalHandler = std::function<std::optional<Event>(const Event&)>;

    virtual ~EventMonitors();

    // Handlers run on the main thread. Returns none when the desktop offers no global input.
    virtual std::optional<MonitorToken> addGlobalMonitor(EventMask mask, GlobalHandler handler) = 0;
    // Returns none when the program's events cannot be watched.
    virtual std::optional<MonitorToken> addLocalMonitor(EventMask mask, LocalHandler handler) = 0;
    // Stops the monitor; an unknown or already removed token is ignored.
    virtual void removeMonitor(const MonitorToken& token) = 0;
    // The virtual key code of a key event Qt delivers to the program's windows: the key's
    // place on the keyboard (as a local monitor sees it), whatever character the layout or
    // a held Shift gives it; none for a key the desktop cannot place.
    virtual std::optional<quint16> keyCodeOf(const QKeyEvent& event) const = 0;
};

} // namespace platform
