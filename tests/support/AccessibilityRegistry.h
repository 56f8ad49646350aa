#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <sys/types.h>

// The process of the accessibility registry (on the accessibility bus); 0 when it cannot be told.
inline pid_t registryProcess()
{
    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, 30000);
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
        return 0;
    const QString name = QStringLiteral("registry-finder");
    pid_t pid = 0;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address.arguments().constFirst().toString(), name);
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("GetConnectionUnixProcessID"));
        ask << QStringLiteral("org.a11y.atspi.Registry");
        const QDBusMessage reply = bus.call(ask, QDBus::Block, 30000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            pid = pid_t(reply.arguments().constFirst().toUInt());
    }
    QDBusConnection::disconnectFromBus(name);
    return pid;
}
