#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The variables that tell a Wayland session from an X11 one, set for one test case (none:
// unset) and put back as they were afterwards.
class SessionVariables {
public:
    SessionVariables(const char* waylandDisplay, const char* sessionType)
        : m_display(read("WAYLAND_DISPLAY")), m_type(read("XDG_SESSION_TYPE"))
    {
        write("WAYLAND_DISPLAY", waylandDisplay ? std::optional<QByteArray>(waylandDisplay) : std::nullopt);
        write("XDG_SESSION_TYPE", sessionType ? std::optional<QByteArray>(sessionType) : std::nullopt);
    }
    ~SessionVariables()
    {
        write("WAYLAND_DISPLAY", m_display);
        write("XDG_SESSION_TYPE", m_type);
    }
    SessionVariables(const SessionVariables&) = delete;
    SessionVariables& operator=(const SessionVariables&) = delete;

private:
    static std::optional<QByteArray> read(const char* name)
    {
        return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    static void write(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    std::optional<QByteArray> m_display;
    std::optional<QByteArray> m_type;
};
