/*
 * Plays an application on the accessibility bus through a private libdbus connection opened to the
 * given address. event sends an object event signal; addAccessible and removeAccessible send cache
 * signals whose references name this connection's unique bus name as owner. Each message is sent
 * and flushed at once. leave closes the connection, and the destructor calls it, so the name
 * leaves the bus when the object goes away; connected tells whether opening succeeded.
 */
#pragma once

#include "support/PrivateBusConnection.h"

#include <QString>

#include <dbus/dbus.h>

// An application on the accessibility bus, as the program sees one: its events and its cache's
// announcements, sent by hand.
class BusApplication {
public:
    explicit BusApplication(const QString& address)
    {
        m_connection = openPrivateBusConnection(address.toUtf8().constData());
    }
    ~BusApplication() { leave(); }
    bool connected() const { return m_connection != nullptr; }

    // An object event: "object:<member in words>:<detail>" with its two details.
    void event(const char* path, const char* member, const char* detail, int detail1)
    {
        // Body: the detail string, detail1, a second detail of 0, a variant of signature "i"
        // holding 0 and an empty string-to-variant dictionary; event("/p", "StateChanged",
        // "showing", 1) sends member StateChanged on /p.
        DBusMessage* message = dbus_message_new_signal(path, "org.a11y.atspi.Event.Object", member);
        DBusMessageIter iter;
        DBusMessageIter variant;
        DBusMessageIter properties;
        dbus_message_iter_init_append(message, &iter);
        const dbus_int32_t one = detail1;
        const dbus_int32_t two = 0;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &detail);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &one);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &two);
        dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "i", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &two);
        dbus_message_iter_close_container(&iter, &variant);
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &properties);
        dbus_message_iter_close_container(&iter, &properties);
        send(message);
    }
    // The application's cache lets go of an element (a widget destroyed).
    void removeAccessible(const char* path)
    {
        // The body is a single (string, object path) reference: this connection's unique name and
        // path.
        DBusMessage* message = dbus_message_new_signal("/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "RemoveAccessible");
        DBusMessageIter iter;
        DBusMessageIter reference;
        dbus_message_iter_init_append(message, &iter);
        const char* name = dbus_bus_get_unique_name(m_connection);
        dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &reference);
        dbus_message_iter_append_basic(&reference, DBUS_TYPE_STRING, &name);
        dbus_message_iter_append_basic(&reference, DBUS_TYPE_OBJECT_PATH, &path);
        dbus_message_iter_close_container(&iter, &reference);
        send(message);
    }
    // The application's cache announces an element (a window made): its reference, its
    // parent's (the application's root object for a window), its place and interfaces.
    void addAccessible(const char* path, const char* parentPath)
    {
        // One structure: the element's, the application root's and the parent's references, index
        // 0, 0 children, an interface list holding only Accessible, the name "window", a role, an
        // empty description and a two-word state set.
        DBusMessage* message = dbus_message_new_signal("/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "AddAccessible");
        DBusMessageIter iter;
        DBusMessageIter item;
        dbus_message_iter_init_append(message, &iter);
        const char* name = dbus_bus_get_unique_name(m_connection);
        const char* root = "/org/a11y/atspi/accessible/root";
        dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &item);
        appendReference(&item, name, path);
        appendReference(&item, name, root);
        appendReference(&item, name, parentPath);
        const dbus_int32_t index = 0;
        const dbus_int32_t children = 0;
        dbus_message_iter_append_basic(&item, DBUS_TYPE_INT32, &index);
        dbus_message_iter_append_basic(&item, DBUS_TYPE_INT32, &children);
        DBusMessageIter strings;
        const char* accessible = "org.a11y.atspi.Accessible";
        dbus_message_iter_open_container(&item, DBUS_TYPE_ARRAY, "s", &strings);
        dbus_message_iter_append_basic(&strings, DBUS_TYPE_STRING, &accessible);
        dbus_message_iter_close_container(&item, &strings);
        const char* title = "window";
        const dbus_uint32_t frameRole = 23;
        const char* description = "";
        dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, &title);
        dbus_message_iter_append_basic(&item, DBUS_TYPE_UINT32, &frameRole);
        dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, &description);
        DBusMessageIter states;
        const dbus_uint32_t none = 0;
        dbus_message_iter_open_container(&item, DBUS_TYPE_ARRAY, "u", &states);
        // Both state words 0, so no state is set.
        dbus_message_iter_append_basic(&states, DBUS_TYPE_UINT32, &none);
        dbus_message_iter_append_basic(&states, DBUS_TYPE_UINT32, &none);
        dbus_message_iter_close_container(&item, &states);
        dbus_message_iter_close_container(&iter, &item);
        send(message);
    }
    // The application quits: its name leaves the bus.
    void leave()
    {
        // A second call returns here, so the destructor after an explicit leave does nothing.
        if (!m_connection)
            return;
        // libdbus needs a private connection closed by its owner before its last reference goes.
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
        m_connection = nullptr;
    }

private:
    static void appendReference(DBusMessageIter* into, const char* name, const char* path)
    {
        DBusMessageIter reference;
        dbus_message_iter_open_container(into, DBUS_TYPE_STRUCT, nullptr, &reference);
        dbus_message_iter_append_basic(&reference, DBUS_TYPE_STRING, &name);
        dbus_message_iter_append_basic(&reference, DBUS_TYPE_OBJECT_PATH, &path);
        dbus_message_iter_close_container(into, &reference);
    }
    // No serial is asked for; the message's reference is dropped once queued, and the flush writes
    // it out before send returns.
    void send(DBusMessage* message)
    {
        dbus_connection_send(m_connection, message, nullptr);
        dbus_message_unref(message);
        dbus_connection_flush(m_connection);
    }
    DBusConnection* m_connection = nullptr;
};
