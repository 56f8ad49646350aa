// The bracket around X calls on other clients' windows: it must catch the errors of its own
// requests, only those, and cost no round trip beyond the requests themselves. Needs an X
// server: run inside the private desktop session (ctest's e2e.x11_error_trap does); skipped
// where there is none.
#ifdef QUORBEL_HAVE_X11

#include "platform/x11/XConnection.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

using platform::x11::ErrorTrap;
using platform::x11::XConnection;

namespace {

QStringList g_warnings;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}

class X11ErrorTrap : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (ctest runs it in e2e.x11_error_trap)";
        QString error;
        connection = XConnection::open(&error);
        if (!connection)
            GTEST_SKIP() << qPrintable(error);
        display = connection->display();
        // A window id that was real and is gone: what a vanished client's window looks like.
        gone = XCreateSimpleWindow(display, connection->root(), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(display, gone);
        XSync(display, False);
        g_warnings.clear();
        previousHandler = qInstallMessageHandler(keepWarning);
    }
    void TearDown() override
    {
        if (connection)
            qInstallMessageHandler(previousHandler);
    }

    std::unique_ptr<XConnection> connection;
    Display* display = nullptr;
    Window gone = 0;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(X11ErrorTrap, EachBracketCatchesItsOwnRequestsErrorsAndNoOthers)
{
    // A read of a vanished window: its error comes with the answer, caught, nothing else sent.
    {
        connection->atom("WM_CLASS");
        connection->atom("_NET_WM_PID");
        const unsigned long before = NextRequest(display);
        EXPECT_FALSE(connection->property(gone, "WM_CLASS"));
        EXPECT_FALSE(connection->windowProperty(gone, "_NET_WM_PID"));
        // Two reads, two requests: no sync around either.
        EXPECT_EQ(NextRequest(display) - before, 2u);
    }
    // A read that works is one request too.
    {
        connection->atom("_NET_SUPPORTING_WM_CHECK");
        const unsigned long before = NextRequest(display);
        connection->property(connection->root(), "_NET_SUPPORTING_WM_CHECK");
        EXPECT_EQ(NextRequest(display) - before, 1u);
    }
    // A request without an answer last in the bracket: its error is waited for.
    {
        ErrorTrap trap(display);
        XMapWindow(display, gone);
        EXPECT_EQ(trap.finish(), BadWindow);
    }
    // The error of a request made before the bracket is not the bracket's: it is reported as
    // one outside, and the bracket's own read succeeds.
    {
        XMapWindow(display, gone);
        ErrorTrap trap(display);
        int format = 0;
        unsigned long count = 0, after = 0;
        Atom type = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, connection->root(), connection->atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data);
        if (data)
            XFree(data);
        EXPECT_EQ(trap.finish(), 0);
        EXPECT_EQ(g_warnings.size(), 1);
    }
    // Brackets inside brackets: each error goes to the innermost one open when it was made.
    {
        ErrorTrap outer(display);
        XMapWindow(display, gone);
        {
            ErrorTrap inner(display);
            connection->property(connection->root(), "_NET_SUPPORTING_WM_CHECK");
            EXPECT_EQ(inner.finish(), 0);
        }
        EXPECT_EQ(outer.finish(), BadWindow);
    }
    EXPECT_EQ(g_warnings.size(), 1);
}

} // namespace

#endif
