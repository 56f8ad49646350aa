// Events of the accessibility bus as the program takes them in: elements that die leave no work
// behind; and an application that quits while it is read leaves no element behind. Needs a
// session bus (and an X server for the others): run inside the private desktop session
// (ctest's e2e.x11_accessibility_events does); skipped where there is none.
#ifdef QUORBEL_HAVE_X11

#include "platform/x11/X11Accessibility.h"
#include "support/AccessibilityRegistry.h"
#include "support/AccessibleX11Desktop.h"
#include "support/BusApplication.h"
#include "support/Eventually.h"
#include "support/PrivateBusConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <dbus/dbus.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

using platform::x11::X11Accessibility;

namespace {

// Turns of the event loop with nothing new from any application.
void turns(int count)
{
    for (int i = 0; i < count; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QByteArray elementPath(int n)
{
    return QByteArrayLiteral("/org/a11y/atspi/accessible/") + QByteArray::number(n);
}

// Elements that die (the application says they are defunct, its cache lets go of them, it
// quits, the focus leaves one it let go of) while the program listens for notifications: the
// program hears the application's events and nothing else (AT-SPI announces the end of its own
// object for an element when the last reference goes, which is no news from the application),
// and once they are handed on nothing is left to do, however long the program stays idle.
TEST(X11AccessibilityEvents, DyingElementsLeaveNoWorkBehind)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs an X server and a session bus (ctest runs it in e2e.x11_accessibility_events)";
    // As at a first launch: the program turns the desktop's accessibility on.
    const AccessibleX11Desktop desktop("e2e.x11_accessibility_events");
    if (!desktop.ready())
        return;
    auto& accessibility = desktop.accessibility();
    const QString address = accessibilityBusAddress();
    ASSERT_FALSE(address.isEmpty());
    // Someone listens, as the program does for the application in front.
    int delivered = 0;
    auto observed = accessibility.createObserver(getpid(), [&](auto&, auto&, auto&, void*) { ++delivered; });
    ASSERT_TRUE(observed.ok());

    struct Case {
        const char* name;
        // Sends the application's part; returns how many events it sent.
        std::function<int(BusApplication&)> send;
        bool quits = false; // the application leaves the bus afterwards
    };
    const auto defunct = [](BusApplication& application, int first, int count, bool removed) {
        for (int n = first; n < first + count; ++n) {
            application.event(elementPath(n).constData(), "TextChanged", "insert", 0);
            application.event(elementPath(n).constData(), "StateChanged", "defunct", 1);
        }
        for (int n = first; removed && n < first + count; ++n)
            application.removeAccessible(elementPath(n).constData());
        return 2 * count;
    };
    const Case cases[] = {
        {"one element defunct, then let go of by the application",
         [&](BusApplication& application) { return defunct(application, 100, 1, true); }},
        {"a stream of defunct elements, let go of", [&](BusApplication& application) {
             return defunct(application, 200, 40, true);
         }},
        {"defunct elements of an application that quits",
         [&](BusApplication& application) { return defunct(application, 300, 10, false); }, true},
        {"the focus leaves an element the application let go of", [&](BusApplication& application) {
             application.event(elementPath(400).constData(), "StateChanged", "focused", 1);
             application.removeAccessible(elementPath(400).constData());
             application.event(elementPath(401).constData(), "StateChanged", "focused", 1);
             application.event(elementPath(400).constData(), "StateChanged", "defunct", 1);
             return 3;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusApplication application(address);
        ASSERT_TRUE(application.connected());
        const quint64 before = accessibility.eventsHeard();
        int sent = c.send(application);
        // What the application sends last comes in last: once it is heard, all before it is in.
        application.event(elementPath(1).constData(), "StateChanged", "focused", 0);
        ++sent;
        EXPECT_EVENTUALLY(accessibility.eventsHeard() >= before + sent);
        if (c.quits) {
            application.leave();
            // The program hears of it on its own connection; give it every chance to.
            QTest::qWait(500);
        }
        turns(20);
        EXPECT_EQ(accessibility.eventsHeard() - before, quint64(sent)) << "heard more than the application said";
        const quint64 heard = accessibility.eventsHeard();
        turns(200);
        EXPECT_EQ(accessibility.pendingNotifications(), 0);
        EXPECT_EQ(accessibility.eventsHeard(), heard) << "events heard while no application spoke";
    }
    // None of the elements was observed.
    EXPECT_EQ(delivered, 0);
}

// What the bus announces when an application's name leaves it.
void announceDeparture(const QString& address, const QString& application)
{
    DBusConnection* connection = openPrivateBusConnection(address.toUtf8().constData());
    ASSERT_TRUE(connection);
    DBusMessage* message = dbus_message_new_signal("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged");
    const QByteArray name = application.toUtf8();
    const char* old = name.constData();
    const char* none = "";
    dbus_message_append_args(message, DBUS_TYPE_STRING, &old, DBUS_TYPE_STRING, &old, DBUS_TYPE_STRING, &none,
                             DBUS_TYPE_INVALID);
    dbus_connection_send(connection, message, nullptr);
    dbus_message_unref(message);
    dbus_connection_flush(connection);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

// An application that quits while a read of it is under way: AT-SPI lets go of it (and of its
// objects) when its name leaves the bus, and the read's answer, which names one of its objects,
// comes after. That object is not made on the application let go of (AT-SPI would complain of
// its missing table of objects, and the element would be dead); the read says the element is
// gone. Here the departure is announced while the application still answers, so that the answer
// surely comes after it.
TEST(X11AccessibilityEvents, AnApplicationLetGoOfNamesNoElementsAfterward)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("X11_SESSION_WM_PID"))
        GTEST_SKIP() << "needs the private desktop session (ctest runs it in e2e.x11_accessibility_events)";
    const AccessibleX11Desktop desktop("e2e.x11_accessibility_events");
    if (!desktop.ready())
        return;
    auto& accessibility = desktop.accessibility();
    const QString address = accessibilityBusAddress();
    ASSERT_FALSE(address.isEmpty());

    QProcess zenity;
    zenity.start(QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--title=LetGoOf")});
    ASSERT_TRUE(zenity.waitForStarted(30000));
    struct Closer {
        QProcess& process;
        ~Closer()
        {
            process.kill();
            process.waitForFinished(30000);
        }
    } closer{zenity};
    const pid_t pid = pid_t(zenity.processId());
    QString bus;
    EXPECT_EVENTUALLY(!(bus = listedApplication(address, pid)).isEmpty());
    ASSERT_FALSE(bus.isEmpty());
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                  QStringLiteral("--name"), QStringLiteral("LetGoOf"),
                                                  QStringLiteral("windowactivate"), QStringLiteral("--sync")});
    std::optional<platform::Element> application;
    accessibility.applicationElementInBackground(pid, nullptr, [&](const platform::Element& found) { application = found; });
    EXPECT_EVENTUALLY(application.has_value());
    const auto focusedWindow = [&] {
        std::optional<platform::AXResult<platform::Value>> window;
        accessibility.copyAttributeValuesInBackground(*application, {QStringLiteral("AXFocusedWindow")}, nullptr,
                                                      [&](const X11Accessibility::AttributeResults& results) {
                                                          window = results.value(0, platform::AXError::failure);
                                                      });
        EXPECT_TRUE(eventually::until([&] { return window.has_value(); }));
        return window.value_or(platform::AXError::failure);
    };
    // While AT-SPI holds the application, its window is read through it.
    platform::AXResult<platform::Value> before = platform::AXError::failure;
    EXPECT_EVENTUALLY((before = focusedWindow()).ok());
    ASSERT_TRUE(before.ok() && before->toElement());

    int complaints = 0;
    const guint handler = g_log_set_handler(
        "GLib", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &complaints);
    announceDeparture(address, bus);
    // AT-SPI lets go of it: its objects are dead.
    platform::AXResult<platform::Value> after = platform::AXError::failure;
    EXPECT_EVENTUALLY((after = focusedWindow()).error() == platform::AXError::invalidElement);
    g_log_remove_handler("GLib", handler);
    EXPECT_EQ(complaints, 0) << "an object was made on an application AT-SPI had let go of";
    ASSERT_FALSE(after.ok()) << "an element of an application AT-SPI had let go of";
    EXPECT_EQ(after.error(), platform::AXError::invalidElement);
}

} // namespace

#endif // QUORBEL_HAVE_X11
