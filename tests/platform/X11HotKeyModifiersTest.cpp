// The keys of a hot key let go while its grab still holds the keyboard: the server keeps their
// raw events from the grabbing connection, so they must be read from the grab's own events, or
// the modifiers count as held from then on (a paste the program posts later goes out as a plain
// "v", with Shift pressed again after it and left down). Needs an X server: run inside the
// private desktop session (ctest's e2e.x11_hot_key_modifiers does); skipped where there is none.
#ifdef QUORBEL_HAVE_X11

#include "platform/x11/X11Input.h"
#include "platform/x11/XConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>

#include <functional>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include "support/Eventually.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using platform::x11::X11Input;
using platform::x11::XConnection;

namespace {

struct Stroke {
    KeySym key;
    bool press;
};

struct Case {
    const char* name;
    // After Ctrl, Shift and Space are down (the grab active from the Space press on).
    QList<Stroke> letGo;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class X11HotKeyModifiers : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (ctest runs it in e2e.x11_hot_key_modifiers)";
        QString error;
        input = X11Input::create(&error);
        if (!input)
            GTEST_SKIP() << qPrintable(error);
        // The user's keyboard: another client, as the real one is.
        user = XConnection::open(&error);
        ASSERT_TRUE(user) << qPrintable(error);
    }

    void type(const QList<Stroke>& strokes)
    {
        Display* display = user->display();
        for (const Stroke& stroke : strokes)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, stroke.key), stroke.press ? True : False, CurrentTime);
        XSync(display, False);
    }

    bool isDown(KeySym key)
    {
        Display* display = user->display();
        char keys[32] = {};
        XQueryKeymap(display, keys);
        const KeyCode code = XKeysymToKeycode(display, key);
        return keys[code / 8] & (1 << (code % 8));
    }

    std::unique_ptr<X11Input> input;
    std::unique_ptr<XConnection> user;
};

TEST_P(X11HotKeyModifiers, KeysLetGoDuringTheGrabAreLetGoForTheMonitorsAndThePostedKeys)
{
    int hotKeyRuns = 0;
    const platform::HotKeyRegistration registration = input->registerHotKey(
        {platform::keycode::space, platform::modifier::command | platform::modifier::shift}, [&] { ++hotKeyRuns; });
    ASSERT_TRUE(registration.ok()) << qPrintable(registration.errorMessage());
    QList<platform::Event> seen;
    const auto monitor = input->addGlobalMonitor(
        platform::eventMask(platform::EventType::keyDown) | platform::eventMask(platform::EventType::keyUp),
        [&](const platform::Event& event) { seen.append(event); });
    ASSERT_TRUE(monitor);

    // The whole chord goes to the server before the program reads any of it: every key the
    // case lets go is let go while the grab holds the keyboard (as on a busy machine, or a
    // quick hand).
    QList<Stroke> chord{{XK_Control_L, true}, {XK_Shift_L, true}, {XK_space, true}};
    chord += GetParam().letGo;
    type(chord);
    ASSERT_TRUE(eventually::until([&] { return hotKeyRuns == 1; })) << "the hot key did not run";

    // A plain Space afterwards is the user's: both its strokes reach the monitors, unmodified.
    type({{XK_space, true}, {XK_space, false}});
    ASSERT_TRUE(eventually::until([&] { return seen.size() >= 2; }))
        << "the monitors saw " << seen.size() << " of a plain Space's two strokes";
    EXPECT_EQ(seen[0].type, platform::EventType::keyDown);
    EXPECT_EQ(seen[1].type, platform::EventType::keyUp);
    for (const platform::Event& event : seen) {
        EXPECT_EQ(event.keyCode, platform::keycode::space);
        EXPECT_EQ(event.modifierFlags & platform::KeyCombination::relevantModifiers, 0u);
    }
    EXPECT_EQ(input->currentModifiers() & platform::KeyCombination::relevantModifiers, 0u);
    EXPECT_EQ(hotKeyRuns, 1);

    // A paste posted now reaches the focused window as Ctrl+V, and leaves no key down.
    std::optional<platform::KeyboardEvent> down = input->createKeyboardEvent(platform::keycode::v, true);
    ASSERT_TRUE(down);
    down->flags = platform::modifier::command;
    ASSERT_TRUE(input->post(*down));
    ASSERT_TRUE(eventually::until([&] { return input->allPostedEventsDelivered(); }));
    EXPECT_TRUE(isDown(XK_Control_L)) << "the paste went out without Ctrl";
    EXPECT_FALSE(isDown(XK_Shift_L)) << "the paste went out with Shift";
    std::optional<platform::KeyboardEvent> up = input->createKeyboardEvent(platform::keycode::v, false);
    ASSERT_TRUE(up);
    up->flags = platform::modifier::command;
    ASSERT_TRUE(input->post(*up));
    ASSERT_TRUE(eventually::until([&] { return input->allPostedEventsDelivered(); }));
    for (const KeySym key : {XK_Control_L, XK_Shift_L, XK_v, XK_space})
        EXPECT_FALSE(isDown(key)) << XKeysymToString(key) << " was left down";

    input->removeMonitor(*monitor);
    input->unregisterHotKey(*registration.id());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, X11HotKeyModifiers,
    ::testing::Values(
        // Modifiers first, then the key: the grab ends with the Space, after them all.
        Case{"ModifiersFirst", {{XK_Control_L, false}, {XK_Shift_L, false}, {XK_space, false}}},
        // The key first: only its release falls in the grab.
        Case{"KeyFirst", {{XK_space, false}, {XK_Shift_L, false}, {XK_Control_L, false}}},
        // Shift let go in between.
        Case{"Mixed", {{XK_Shift_L, false}, {XK_space, false}, {XK_Control_L, false}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace

#endif
