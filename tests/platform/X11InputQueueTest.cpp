// Input events that Xlib has already taken off the connection's socket, outside the input's own
// reading (a later turn asking whether more input is queued), still reach the monitors: the
// socket has nothing left to announce them. Needs an X server: run inside the private desktop
// session (ctest's e2e.x11_input_queue does); skipped where there is none.
#ifdef QUORBEL_HAVE_X11

#include "platform/x11/X11Input.h"
#include "platform/x11/XConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QThread>

#include <memory>

#include <gtest/gtest.h>

#include "support/Eventually.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using platform::x11::X11Input;
using platform::x11::XConnection;

namespace {

TEST(X11InputQueue, EventsXlibTookOutsideTheReadingStillReachTheMonitors)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (ctest runs it in e2e.x11_input_queue)";
    QString error;
    const std::unique_ptr<X11Input> input = X11Input::create(&error);
    if (!input)
        GTEST_SKIP() << qPrintable(error);
    // The user's keyboard: another client, as the real one is.
    const std::unique_ptr<XConnection> user = XConnection::open(&error);
    ASSERT_TRUE(user) << qPrintable(error);
    QList<platform::Event> seen;
    const auto monitor = input->addGlobalMonitor(
        platform::eventMask(platform::EventType::keyDown) | platform::eventMask(platform::EventType::keyUp),
        [&](const platform::Event& event) { seen.append(event); });
    ASSERT_TRUE(monitor);
    QCoreApplication::processEvents();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        seen.clear();
        Display* display = user->display();
        const KeyCode x = XKeysymToKeycode(display, XK_x);
        XTestFakeKeyEvent(display, x, True, CurrentTime);
        XTestFakeKeyEvent(display, x, False, CurrentTime);
        XSync(display, False);
        // Asked on a turn of its own, as a read started after the event before it asks: the
        // question reads the socket, and the two strokes wait in Xlib's queue.
        ASSERT_TRUE(eventually::until([&] { return input->hasQueuedInput(); }));
        ASSERT_TRUE(eventually::until([&] { return seen.size() >= 2; }))
            << "the monitors saw " << seen.size() << " of the two strokes";
        EXPECT_EQ(seen[0].type, platform::EventType::keyDown);
        EXPECT_EQ(seen[1].type, platform::EventType::keyUp);
    }
    input->removeMonitor(*monitor);
}

// The user's presses of keys and buttons are counted as soon as the server has sent them,
// before the input has read them (a focus change the program handles first must not read as
// made without a press), and once read they count the same; releases do not count.
TEST(X11InputQueue, PressesCountFromTheMomentTheyAreSentReadOrNot)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (ctest runs it in e2e.x11_input_queue)";
    QString error;
    const std::unique_ptr<X11Input> input = X11Input::create(&error);
    if (!input)
        GTEST_SKIP() << qPrintable(error);
    const std::unique_ptr<XConnection> user = XConnection::open(&error);
    ASSERT_TRUE(user) << qPrintable(error);
    QCoreApplication::processEvents();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::uint64_t before = input->pressCount();
        Display* display = user->display();
        const KeyCode x = XKeysymToKeycode(display, XK_x);
        XTestFakeKeyEvent(display, x, True, CurrentTime);
        XTestFakeKeyEvent(display, x, False, CurrentTime);
        XTestFakeButtonEvent(display, 2, True, CurrentTime);
        XTestFakeButtonEvent(display, 2, False, CurrentTime);
        XSync(display, False);
        // No turn of the event loop: nothing has read them yet.
        QElapsedTimer waited;
        waited.start();
        while (input->pressCount() < before + 2 && waited.elapsed() < eventually::patienceMs)
            QThread::msleep(5);
        EXPECT_EQ(input->pressCount(), before + 2) << "unread presses are not counted";
        // Read now, and handed on.
        ASSERT_TRUE(eventually::until([&] { return !input->hasQueuedInput(); }));
        eventually::runFor(20);
        EXPECT_EQ(input->pressCount(), before + 2) << "read presses count differently";
    }
}

} // namespace

#endif
