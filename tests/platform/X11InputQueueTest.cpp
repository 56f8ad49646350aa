// Input events that Xlib has already taken off the connection's socket, outside the input's own
// reading (a later turn asking whether more input is queued), still reach the monitors: the
// socket has nothing left to announce them. Needs an X server: run inside the private desktop
// session (ctest's e2e.x11_input_queue does); skipped where there is none.
#ifdef QUORBEL_HAVE_X11

#include "platform/x11/X11Input.h"
#include "platform/x11/XConnection.h"

#include <QCoreApplication>
#include <QList>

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

} // namespace

#endif
