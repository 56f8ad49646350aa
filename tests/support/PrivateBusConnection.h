#pragma once

#include <dbus/dbus.h>

// A connection of its own to the bus at `address`, registered, that a test serves by hand (the
// process stays when the bus goes); null when the bus cannot be reached.
inline DBusConnection* openPrivateBusConnection(const char* address)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address, &error);
    if (connection && !dbus_bus_register(connection, &error)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
    }
    dbus_error_free(&error);
    if (connection)
        dbus_connection_set_exit_on_disconnect(connection, false);
    return connection;
}
