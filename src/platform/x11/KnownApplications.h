#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace platform::x11 {

// What tells one running application's accessibility side from any other: its connection on
// the accessibility bus (a name the bus never gives out twice) and the moment its process
// started (a process id the system gave out again belongs to a process started later).
struct ApplicationIdentity {
    QString bus;
    quint64 processStart = 0;
    friend bool operator==(const ApplicationIdentity&, const ApplicationIdentity&) = default;
};

// When the process started, in clock ticks since boot; nothing when there is no such process.
std::optional<quint64> processStartTime(pid_t pid);

// The accessible application of each process already found among the desktop's applications,
// so that every read does not look it up there again (a round trip per application passed).
// An entry is handed out only while the application is the one it was found as: `current`
// tells what the process and the kept handle are now (nothing when the handle's application
// left the bus), and an entry that no longer matches is dropped, never served.
template <class Handle>
class KnownApplications {
public:
    using Current = std::function<std::optional<ApplicationIdentity>(pid_t pid, const Handle& handle)>;

    explicit KnownApplications(Current current) : m_current(std::move(current)) {}

    std::optional<Handle> find(pid_t pid)
    {
        const auto it = m_entries.find(pid);
        if (it == m_entries.end())
            return std::nullopt;
        const std::optional<ApplicationIdentity> now = m_current(pid, it->handle);
        if (!now || *now != it->identity) {
            m_entries.erase(it);
            return std::nullopt;
        }
        return it->handle;
    }

    void insert(pid_t pid, Handle handle, ApplicationIdentity identity)
    {
        m_entries.insert(pid, Entry{std::move(handle), std::move(identity)});
    }

    void clear() { m_entries.clear(); }
    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        Handle handle;
        ApplicationIdentity identity;
    };
    Current m_current;
    QHash<pid_t, Entry> m_entries;
};

} // namespace platform::x11
