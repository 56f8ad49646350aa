// The bracket around X calls on other clients' windows: it must catch the errors of its own
// requests, only those, and cost no round trip beyond the requests themselves. Needs an X
// server: run inside the private desktop session (ctest's e2e.x11_error_trap does); skipped
// where there is none.
#ifdef QUORBEL_HAVE_X11

#include "platform/x11/XConnection.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <functional>
#include <thread>
#include <vector>

using platform::x11::ErrorTrap;
using platform::x11::XConnection;

namespace {

QStringList g_warnings;
QMutex g_warningsLock; // warnings come from every thread that talks to X

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const QMutexLocker lock(&g_warningsLock);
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

// The program's threads bracket their calls at the same time, each on a connection of its own
// (the main thread for the window in front, the selection readers for theirs). Each kind of
// request fails with an error of its own, one succeeds: a bracket that saw another thread's
// error, or none of its own, shows in the codes.
TEST_F(X11ErrorTrap, BracketsOfThreadsOnTheirOwnConnectionsSeeTheirOwnErrors)
{
    struct Case {
        const char* request;
        int error;
        std::function<void(Display*, Window gone)> make;
    };
    const std::vector<Case> cases = {
        {"attributes of a gone window", BadWindow,
         [](Display* d, Window gone) {
             XWindowAttributes attributes{};
             XGetWindowAttributes(d, gone, &attributes);
         }},
        {"geometry of a gone window", BadDrawable,
         [](Display* d, Window gone) {
             Window root = 0;
             int x = 0, y = 0;
             unsigned int width = 0, height = 0, border = 0, depth = 0;
             XGetGeometry(d, gone, &root, &x, &y, &width, &height, &border, &depth);
         }},
        {"name of an atom nobody made", BadAtom,
         [](Display* d, Window) {
             if (char* name = XGetAtomName(d, Atom(0x1fffff00)))
                 XFree(name);
         }},
        {"map of a gone window (no answer)", BadWindow, [](Display* d, Window gone) { XMapWindow(d, gone); }},
        {"attributes of the root window", 0,
         [](Display* d, Window) {
             XWindowAttributes attributes{};
             XGetWindowAttributes(d, DefaultRootWindow(d), &attributes);
         }},
    };
    constexpr int rounds = 2000;
    struct Outcome {
        bool connected = false;
        int right = 0;
        std::vector<int> wrong; // the codes of the brackets that saw something else, the first few
    };
    std::vector<Outcome> outcomes(cases.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < cases.size(); ++i) {
        threads.emplace_back([&, i] {
            Display* own = XOpenDisplay(nullptr);
            if (!own)
                return;
            outcomes[i].connected = true;
            const Window gone = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 10, 10, 0, 0, 0);
            XDestroyWindow(own, gone);
            XSync(own, False);
            for (int round = 0; round < rounds; ++round) {
                ErrorTrap trap(own);
                cases[i].make(own, gone);
                const int error = trap.finish();
                if (error == cases[i].error)
                    ++outcomes[i].right;
                else if (outcomes[i].wrong.size() < 5)
                    outcomes[i].wrong.push_back(error);
            }
            XCloseDisplay(own);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].request);
        ASSERT_TRUE(outcomes[i].connected);
        EXPECT_EQ(outcomes[i].right, rounds) << "codes seen instead: " << testing::PrintToString(outcomes[i].wrong);
    }
    // Every error was a bracket's own: none came through as one outside the brackets.
    EXPECT_EQ(g_warnings, QStringList());
}

} // namespace

#endif
