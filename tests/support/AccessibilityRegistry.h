/*
 * Finds processes on the desktop's accessibility bus over D-Bus. accessibilityBusAddress asks the
 * session bus's launcher for that bus's address; registryProcess and listedApplication each open a
 * named private connection to it, ask the bus daemon which process owns a name, and drop the
 * connection by that name before returning. Every call blocks for up to 30 seconds, and an empty
 * string or 0 means nothing was found.
 */
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QString>

#include <sys/types.h>

// The accessibility bus's address, asked of its launcher; empty when there is none.
inline QString accessibilityBusAddress()
{
    // A failed or timed-out call gives an invalid reply, hence an empty address.
    const QDBusReply<QString> reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, 30000);
    return reply.isValid() ? reply.value() : QString();
}

// The process of the accessibility registry (on the accessibility bus); 0 when it cannot be told.
inline pid_t registryProcess()
{
    const QString address = accessibilityBusAddress();
    if (address.isEmpty())
        return 0;
    const QString name = QStringLiteral("registry-finder");
    pid_t pid = 0;
    {
        // The block ends this local handle before disconnectFromBus drops the named connection
        // below.
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("GetConnectionUnixProcessID"));
        // Asks the bus daemon which process owns the registry's well-known name.
        ask << QStringLiteral("org.a11y.atspi.Registry");
        const QDBusMessage reply = bus.call(ask, QDBus::Block, 30000);
        // An error reply or an empty answer leaves pid at 0.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            pid = pid_t(reply.arguments().constFirst().toUInt());
    }
    QDBusConnection::disconnectFromBus(name);
    return pid;
}

// The bus name of the process's application on the accessibility bus, as the registry lists
// it; empty until it is listed.
inline QString listedApplication(const QString& address, pid_t pid)
{
    const QString name = QStringLiteral("application-finder");
    QString found;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        // The root's children arrive as an array of (bus name, object path) structures; each
        // name's owning process is asked of the bus daemon in turn.
        const QDBusMessage children = bus.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                           QStringLiteral("/org/a11y/atspi/accessible/root"),
                                           QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren")),
            QDBus::Block, 30000);
        if (children.type() == QDBusMessage::ReplyMessage && !children.arguments().isEmpty()) {
            const QDBusArgument list = children.arguments().constFirst().value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString application;
                QDBusObjectPath path;
                list.beginStructure();
                list >> application >> path;
                list.endStructure();
                QDBusMessage ask = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
                ask << application;
                const QDBusMessage owner = bus.call(ask, QDBus::Block, 30000);
                // When several listed names belong to pid, the last one in the list is returned.
                if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty()
                    && owner.arguments().constFirst().toUInt() == uint(pid))
                    found = application;
            }
            list.endArray();
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return found;
}
