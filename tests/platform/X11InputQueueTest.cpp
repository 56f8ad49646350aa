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

#include <algorithm>
#include <memory>
#include <optional>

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

// The program's own keys go out on the connection the input is read from; writing them reads
// what the server has sent meanwhile off the socket (the echo of the key posted before). That
// echo still reaches the monitors, also when nothing else comes on the connection after it.
TEST(X11InputQueue, AnEchoReadOffTheSocketByAPostStillReachesTheMonitors)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (ctest runs it in e2e.x11_input_queue)";
    QString error;
    const std::unique_ptr<X11Input> input = X11Input::create(&error);
    if (!input)
        GTEST_SKIP() << qPrintable(error);
    const std::unique_ptr<XConnection> user = XConnection::open(&error);
    ASSERT_TRUE(user) << qPrintable(error);
    QList<platform::Event> seen;
    const auto monitor = input->addGlobalMonitor(
        platform::eventMask(platform::EventType::keyDown) | platform::eventMask(platform::EventType::keyUp),
        [&](const platform::Event& event) { seen.append(event); });
    ASSERT_TRUE(monitor);
    Display* display = user->display();
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode x = XKeysymToKeycode(display, XK_x);
    const auto isDown = [display](KeyCode code) {
        char keys[32] = {};
        XQueryKeymap(display, keys);
        return (keys[code / 8] & (1 << (code % 8))) != 0;
    };
    const auto post = [&](quint16 keyCode, bool keyDown) {
        std::optional<platform::KeyboardEvent> key = input->createKeyboardEvent(keyCode, keyDown);
        ASSERT_TRUE(key);
        key->flags = platform::modifier::shift;
        key->sourceUserData = platform::ownEventMarker;
        ASSERT_TRUE(input->post(*key));
    };
    // The user holds Shift: the posts below need no modifier of their own, and a Shift posted
    // makes no event (its echo never comes, so nothing else arrives on the connection).
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(eventually::until([&] { return (input->currentModifiers() & platform::modifier::shift) != 0; }));
    seen.clear();

    post(platform::keycode::x, true);
    // Without a turn of the loop: the server has taken the x, and its echo is on the socket.
    QElapsedTimer waited;
    waited.start();
    while (!isDown(x) && waited.elapsed() < 60000)
        QThread::msleep(5);
    ASSERT_TRUE(isDown(x));
    post(platform::keycode::shift, true);
    EXPECT_TRUE(eventually::until([&] { return !seen.isEmpty(); })) << "the x's echo never reached the monitors";
    if (!seen.isEmpty()) {
        EXPECT_EQ(seen[0].keyCode, platform::keycode::x);
        EXPECT_EQ(seen[0].sourceUserData, platform::ownEventMarker);
    }

    post(platform::keycode::x, false);
    post(platform::keycode::shift, false);
    XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
    input->removeMonitor(*monitor);
}

// Keys the program posts (a paste) count as delivered once the server has sent their echo back,
// also when the program was held up meanwhile and has not turned its loop since: the echo is on
// the connection then, and a paste that went in must never be taken for a lost one.
TEST(X11InputQueue, PostedKeysCountAsDeliveredOnceTheirEchoIsBackWithoutTheLoopTurning)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (ctest runs it in e2e.x11_input_queue)";
    QString error;
    const std::unique_ptr<X11Input> input = X11Input::create(&error);
    if (!input)
        GTEST_SKIP() << qPrintable(error);
    QList<platform::Event> seen;
    const auto monitor = input->addGlobalMonitor(
        platform::eventMask(platform::EventType::keyDown) | platform::eventMask(platform::EventType::keyUp),
        [&](const platform::Event& event) { seen.append(event); });
    ASSERT_TRUE(monitor);
    QCoreApplication::processEvents();

    for (const bool keyDown : {true, false}) {
        SCOPED_TRACE(keyDown ? "key down" : "key up");
        seen.clear();
        std::optional<platform::KeyboardEvent> key = input->createKeyboardEvent(platform::keycode::x, keyDown);
        ASSERT_TRUE(key);
        key->flags = platform::modifier::command;
        key->sourceUserData = platform::ownEventMarker;
        ASSERT_TRUE(input->post(*key));
        // No turn of the main loop from here on: only the question itself may read the echo.
        QElapsedTimer waited;
        waited.start();
        bool delivered = false;
        while (!(delivered = input->allPostedEventsDelivered()) && waited.elapsed() < 60000)
            QThread::msleep(5);
        EXPECT_TRUE(delivered);
        // Told from the echo itself, not from a wait that ran out (the key-up is posted all the
        // same: no key is left down for the tests after this one).
        EXPECT_EQ(seen.size(), 1) << "the monitors saw " << seen.size() << " of the posted key's echoes";
        if (!seen.isEmpty()) {
            EXPECT_EQ(seen[0].keyCode, platform::keycode::x);
            EXPECT_EQ(seen[0].sourceUserData, platform::ownEventMarker);
        }
    }
    input->removeMonitor(*monitor);
}

// The server makes no event for a modifier pressed on the device that holds it down already:
// such a posted transition has no echo, and the keys posted after it still come back as the
// program's own and count as delivered at once, not once the missing echo's time has run out.
TEST(X11InputQueue, AnEchoThatNeverComesHoldsUpNoLaterOne)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (ctest runs it in e2e.x11_input_queue)";
    QString error;
    const std::unique_ptr<X11Input> input = X11Input::create(&error);
    if (!input)
        GTEST_SKIP() << qPrintable(error);
    const std::unique_ptr<XConnection> user = XConnection::open(&error);
    ASSERT_TRUE(user) << qPrintable(error);
    QList<platform::Event> seen;
    const auto monitor = input->addGlobalMonitor(
        platform::eventMask(platform::EventType::keyDown) | platform::eventMask(platform::EventType::keyUp),
        [&](const platform::Event& event) { seen.append(event); });
    ASSERT_TRUE(monitor);
    QCoreApplication::processEvents();

    // The user holds Shift (through XTest, the device the program posts on).
    Display* display = user->display();
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(eventually::until([&] { return (input->currentModifiers() & platform::modifier::shift) != 0; }));

    // A Shift press with Shift: the server makes nothing of it. Then x, marked, without Shift.
    const auto post = [&](quint16 keyCode, bool keyDown, platform::ModifierFlags flags) {
        std::optional<platform::KeyboardEvent> key = input->createKeyboardEvent(keyCode, keyDown);
        ASSERT_TRUE(key);
        key->flags = flags;
        key->sourceUserData = platform::ownEventMarker;
        ASSERT_TRUE(input->post(*key));
    };
    post(platform::keycode::shift, true, platform::modifier::shift);
    post(platform::keycode::x, true, 0);
    post(platform::keycode::x, false, 0);
    // The x comes back well before the missing echo's time (two seconds) has run out.
    ASSERT_TRUE(eventually::until([&] {
        return std::any_of(seen.cbegin(), seen.cend(), [](const platform::Event& event) {
            return event.keyCode == platform::keycode::x && event.type == platform::EventType::keyUp;
        });
    }));
    for (const platform::Event& event : std::as_const(seen)) {
        if (event.keyCode == platform::keycode::x) {
            EXPECT_EQ(event.sourceUserData, platform::ownEventMarker) << "the posted x came back as the user's";
        }
    }
    EXPECT_TRUE(input->allPostedEventsDelivered());

    post(platform::keycode::shift, false, platform::modifier::shift);
    XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
    input->removeMonitor(*monitor);
}

} // namespace

#endif
