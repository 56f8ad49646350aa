#pragma once
// Counts the D-Bus method calls the program sends to accessible applications (AT-SPI round
// trips: every call waits for its answer), grouped by interface and member, so a benchmark can
// show what one selection costs. Watching the bus would not do: AT-SPI talks to most
// applications over a direct connection of their own. The benchmark program defines libdbus's
// two sending calls itself; the libraries it loads then call these, which count and pass the
// call on. Include this header in one source file of a benchmark program only.
#include <QList>
#include <QMap>
#include <QString>

#include <algorithm>
#include <cstdio>

#include <dbus/dbus.h>
#include <dlfcn.h>

namespace AtspiCallCounter {

inline QMap<QString, int>& calls()
{
    static QMap<QString, int> counted;
    return counted;
}

inline void note(DBusMessage* message)
{
    if (!message || dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return;
    const QString interface = QString::fromLatin1(dbus_message_get_interface(message)).section(QLatin1Char('.'), -1);
    QString call = interface + QLatin1Char('.') + QString::fromLatin1(dbus_message_get_member(message));
    // A property read is named by the property it reads.
    const char* propertyInterface = nullptr;
    const char* property = nullptr;
    if (call == QLatin1String("Properties.Get")
        && dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &propertyInterface, DBUS_TYPE_STRING, &property,
                                 DBUS_TYPE_INVALID))
        call += QStringLiteral("(%1)").arg(QString::fromLatin1(property));
    ++calls()[call];
}

// Forgets the calls counted so far.
inline void mark()
{
    calls().clear();
}

// The calls since mark(), "Interface.Member" → count.
inline QMap<QString, int> take()
{
    QMap<QString, int> counted = calls();
    calls().clear();
    return counted;
}

inline int total(const QMap<QString, int>& counted)
{
    int sum = 0;
    for (const int n : counted)
        sum += n;
    return sum;
}

// Prints the calls of each counted selection: the totals' median, least and most, then each
// call's average; `from` names where the counting started.
inline void printSummary(const QList<QMap<QString, int>>& counted, const char* from)
{
    QMap<QString, int> sum;
    QList<int> totals;
    for (const QMap<QString, int>& calls : counted) {
        totals.append(total(calls));
        for (auto it = calls.cbegin(); it != calls.cend(); ++it)
            sum[it.key()] += it.value();
    }
    std::sort(totals.begin(), totals.end());
    std::printf("AT-SPI calls from %s to the context: median %d, min %d, max %d; on average:\n", from,
                totals.at(totals.size() / 2), totals.first(), totals.last());
    for (auto it = sum.cbegin(); it != sum.cend(); ++it)
        std::printf("  %-40s %.1f\n", qPrintable(it.key()), double(it.value()) / double(counted.size()));
}

} // namespace AtspiCallCounter

extern "C" {

dbus_bool_t dbus_connection_send_with_reply(DBusConnection* connection, DBusMessage* message,
                                            DBusPendingCall** pending, int timeout)
{
    using Send = dbus_bool_t (*)(DBusConnection*, DBusMessage*, DBusPendingCall**, int);
    static const auto real = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "dbus_connection_send_with_reply"));
    AtspiCallCounter::note(message);
    return real(connection, message, pending, timeout);
}

DBusMessage* dbus_connection_send_with_reply_and_block(DBusConnection* connection, DBusMessage* message,
                                                       int timeout, DBusError* error)
{
    using Send = DBusMessage* (*)(DBusConnection*, DBusMessage*, int, DBusError*);
    static const auto real = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "dbus_connection_send_with_reply_and_block"));
    AtspiCallCounter::note(message);
    return real(connection, message, timeout, error);
}

} // extern "C"
