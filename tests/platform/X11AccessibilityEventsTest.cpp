// While a browser's late answer is waited for, the accessibility bus is read by hand, and the
// events read are counted as they come (AT-SPI itself hands them to its listeners only at its
// next call). Needs a session bus: run inside the private desktop session (ctest's
// e2e.x11_accessibility_events does); skipped where there is none.
#ifdef QUORBEL_HAVE_X11

#include "support/Eventually.h"
#include "platform/x11/X11Accessibility.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <memory>

using platform::x11::X11Accessibility;

namespace {

struct ConnectionCloser {
    void operator()(DBusConnection* connection) const
    {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

Connection connectToSessionBus()
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    dbus_error_free(&error);
    if (connection)
        dbus_connection_set_exit_on_disconnect(connection, false);
    return Connection(connection);
}

void sendSignal(DBusConnection* from, const char* interface, const char* member)
{
    DBusMessage* message = dbus_message_new_signal("/org/a11y/atspi/accessible/27", interface, member);
    dbus_connection_send(from, message, nullptr);
    dbus_message_unref(message);
    dbus_connection_flush(from);
}

// Every message the reader is handed, by member.
DBusHandlerResult noteMember(DBusConnection*, DBusMessage* message, void* seen)
{
    if (const char* member = dbus_message_get_member(message))
        static_cast<QStringList*>(seen)->append(QString::fromLatin1(member));
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

TEST(X11AccessibilityEvents, OnlyTheApplicationsEventsCountAndEveryMessageIsHandedOn)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a session bus (ctest runs it in e2e.x11_accessibility_events)";
    const Connection reader = connectToSessionBus();
    const Connection application = connectToSessionBus();
    const Connection otherApplication = connectToSessionBus();
    ASSERT_TRUE(reader && application && otherApplication);
    DBusError error;
    dbus_error_init(&error);
    dbus_bus_add_match(reader.get(), "type='signal',path='/org/a11y/atspi/accessible/27'", &error);
    ASSERT_FALSE(dbus_error_is_set(&error)) << error.message;
    QStringList seen;
    dbus_connection_add_filter(reader.get(), noteMember, &seen, nullptr);

    // The other application's event is in before the application's own.
    sendSignal(otherApplication.get(), "org.a11y.atspi.Event.Object", "TextCaretMoved");
    QElapsedTimer clock;
    clock.start();
    int counted = 0;
    const QString name = QString::fromLatin1(dbus_bus_get_unique_name(application.get()));
    while (!seen.contains(QLatin1String("TextCaretMoved")) && clock.elapsed() < eventually::patienceMs) {
        dbus_connection_read_write(reader.get(), 50);
        counted += X11Accessibility::dispatchCountingEvents(reader.get(), name);
    }
    ASSERT_TRUE(seen.contains(QLatin1String("TextCaretMoved"))) << "the other application's event never came";
    EXPECT_EQ(counted, 0) << "another application's event counted";

    // Two events, a signal of the accessibility bus's own that is no event, and a last event.
    sendSignal(application.get(), "org.a11y.atspi.Event.Object", "TextSelectionChanged");
    sendSignal(application.get(), "org.a11y.atspi.Event.Object", "TextCaretMoved");
    sendSignal(application.get(), "org.a11y.atspi.Cache", "AddAccessible");
    sendSignal(application.get(), "org.a11y.atspi.Event.Focus", "Focus");
    seen.clear();
    clock.restart();
    while (!seen.contains(QLatin1String("Focus")) && clock.elapsed() < eventually::patienceMs) {
        dbus_connection_read_write(reader.get(), 50);
        counted += X11Accessibility::dispatchCountingEvents(reader.get(), name);
    }
    EXPECT_EQ(counted, 3);
    // Each message read was handed on, in order, and nothing waits behind them.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("TextSelectionChanged"), QStringLiteral("TextCaretMoved"),
                                 QStringLiteral("AddAccessible"), QStringLiteral("Focus")}));
    EXPECT_EQ(dbus_connection_get_dispatch_status(reader.get()), DBUS_DISPATCH_COMPLETE);
    dbus_connection_remove_filter(reader.get(), noteMember, &seen);
}

} // namespace

#endif // QUORBEL_HAVE_X11
