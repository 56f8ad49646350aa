#include "platform/x11/KnownApplications.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace platform::x11 {

std::optional<quint64> processStartTime(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // "pid (command) state ppid ...": the command may hold spaces and parentheses, so the
    // fields are counted from the last ')'; the start time is the 22nd field of the line.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    constexpr qsizetype startField = 22 - 3; // the fields after ')' begin with the 3rd
    if (fields.size() <= startField)
        return std::nullopt;
    bool ok = false;
    const quint64 start = fields.at(startField).toULongLong(&ok);
    return ok ? std::optional<quint64>(start) : std::nullopt;
}

} // namespace platform::x11
