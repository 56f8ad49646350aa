/*
 * Checks the platform's event monitors against the fake desktop: how event-type masks are built,
 * which injected events reach global and local monitors, and how posted keyboard events come back
 * to them. Global monitors only observe, and they are filtered by their mask and by accessibility
 * trust. Local monitors run in the order they were added and may rewrite or swallow an event. Each
 * PlatformFake test drives the desktop through its `desktop` handle and reads results through
 * current(), the installed platform.
 */
#include "support/Eventually.h"
#include "support/FakeDesktop.h"

#include <QCoreApplication>
#include <QThread>
#include <QTest>

using namespace platform;

namespace {
// Left mouse down/up/dragged, key down and modifier changes: what a selection watcher listens to.
constexpr EventMask selectionMask = 0x1446;
// Process id given to the editor in the posting tests; it only has to differ from the program's
// own pid, so that activating the editor takes the program out of front.
constexpr pid_t editorPid = 501;

// Builds a key-down event for a key code, with no modifiers unless flags are given.
Event keyDown(quint16 key, ModifierFlags flags = 0) { return makeKeyEvent(EventType::keyDown, key, flags); }
} // namespace

// Pins the mask layout: each event type maps to its own bit, so a mask for several types is the OR
// of the single-type masks.
TEST(PlatformEventMask, MaskBitsFollowEventTypes)
{
    EXPECT_EQ(eventMask(EventType::leftMouseDown) | eventMask(EventType::leftMouseUp)
                  | eventMask(EventType::leftMouseDragged) | eventMask(EventType::keyDown)
                  | eventMask(EventType::flagsChanged),
              selectionMask);
    // 5120 is 1<<10 plus 1<<12, so keyDown and flagsChanged sit at bits 10 and 12, the two high
    // bits of selectionMask.
    EXPECT_EQ(eventMask(EventType::keyDown) | eventMask(EventType::flagsChanged), 5120u);
    EXPECT_EQ(eventMask(EventType::scrollWheel), EventMask{1} << 22);
}

TEST_F(PlatformFake, GlobalMonitorGetsOnlyTheTypesOfItsMask)
{
    QList<EventType> seen;
    // addGlobalMonitor yields a token that tests false when no monitor was added; the assert stops
    // the test because nothing would be recorded.
    ASSERT_TRUE(desktop->eventMonitors().addGlobalMonitor(selectionMask, [&](const Event& e) { seen << e.type; }));

    // Five of these nine events are inside the mask. mouseMoved, rightMouseDown, the scroll and
    // keyUp must be dropped.
    const QList<Event> events = {
        makeMouseEvent(EventType::leftMouseDown, {10, 10}),
        makeMouseEvent(EventType::mouseMoved, {11, 10}),
        makeMouseEvent(EventType::leftMouseDragged, {20, 10}),
        makeMouseEvent(EventType::rightMouseDown, {20, 10}),
        makeMouseEvent(EventType::leftMouseUp, {20, 10}),
        makeScrollEvent({20, 10}, 0, -3),
        keyDown(keycode::a),
        makeKeyEvent(EventType::keyUp, keycode::a),
        makeFlagsChangedEvent(modifier::shift),
    };
    for (const Event& event : events)
        desktop->eventMonitors().injectGlobalEvent(event);

    // The expected list is the injection order with the four out-of-mask events removed, so
    // filtering must not reorder what it lets through.
    EXPECT_EQ(seen, (QList<EventType>{EventType::leftMouseDown, EventType::leftMouseDragged, EventType::leftMouseUp,
                                      EventType::keyDown, EventType::flagsChanged}));
}

TEST_F(PlatformFake, RemovedMonitorStopsAtOnceEvenWithinTheSameEvent)
{
    auto& monitors = desktop->eventMonitors();
    int firstCalls = 0, secondCalls = 0;
    std::optional<MonitorToken> second;
    // The first monitor removes the second while the same scroll event is still being delivered.
    // Removal must take effect before delivery reaches the second monitor.
    const auto first = monitors.addGlobalMonitor(eventMask(EventType::scrollWheel), [&](const Event&) {
        ++firstCalls;
        // second is still empty while the first monitor is being added, so the lambda checks it
        // before dereferencing.
        if (second)
            monitors.removeMonitor(*second); // the second one must not see this event any more
    });
    second = monitors.addGlobalMonitor(eventMask(EventType::scrollWheel), [&](const Event&) { ++secondCalls; });
    ASSERT_TRUE(first && second);

    // injectGlobalEvent returns how many monitors received the event. It is 1 here because the
    // second monitor was removed mid-delivery.
    EXPECT_EQ(monitors.injectGlobalEvent(makeScrollEvent({0, 0}, 0, 1)), 1);
    monitors.removeMonitor(*first);
    // With both monitors removed, nothing receives the event, so the count is 0 and neither
    // counter moves.
    EXPECT_EQ(monitors.injectGlobalEvent(makeScrollEvent({0, 0}, 0, 1)), 0);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(monitors.globalMonitorCount(), 0);

    monitors.removeMonitor(*first); // removing twice is harmless
}

TEST_F(PlatformFake, GlobalKeyEventsNeedTrustMouseEventsDoNot)
{
    int keys = 0, clicks = 0;
    desktop->eventMonitors().addGlobalMonitor(selectionMask, [&](const Event& e) {
        (e.type == EventType::keyDown ? keys : clicks)++;
    });
    // Without accessibility trust, global key events are withheld from monitors while mouse events
    // still arrive. The Command+A key-down is dropped, and the click is counted.
    desktop->accessibility().setTrusted(false);
    desktop->eventMonitors().injectGlobalEvent(keyDown(keycode::a, modifier::command));
    desktop->eventMonitors().injectGlobalEvent(makeMouseEvent(EventType::leftMouseDown, {5, 5}));
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(clicks, 1);
}

TEST_F(PlatformFake, MouseEventsMoveThePointerBeforeMonitorsRun)
{
    QPointF pointerSeen;
    desktop->eventMonitors().addGlobalMonitor(eventMask(EventType::leftMouseUp), [&](const Event&) {
        pointerSeen = current().screens().mouseLocation();
    });
    // The desktop moves the pointer to the event's point before it calls monitors, so the monitor
    // reads (300, 420) rather than the earlier location.
    desktop->eventMonitors().injectGlobalEvent(makeMouseEvent(EventType::leftMouseUp, {300, 420}));
    EXPECT_EQ(pointerSeen, QPointF(300, 420));
}

TEST_F(PlatformFake, LocalMonitorsRunInOrderAndASwallowedEventGoesNoFurther)
{
    auto& monitors = desktop->eventMonitors();
    QStringList calls;
    const EventMask keys = eventMask(EventType::keyDown);
    // A local monitor returns the event, possibly changed, to pass it on, or nullopt to swallow
    // it.
    monitors.addLocalMonitor(keys, [&](const Event& e) -> std::optional<Event> {
        calls << QStringLiteral("tab-watcher");
        if (e.specialKey() == SpecialKey::tab)
            return std::nullopt;
        return e;
    });
    monitors.addLocalMonitor(keys, [&](const Event& e) -> std::optional<Event> {
        calls << QStringLiteral("list");
        Event changed = e;
        changed.characters = QStringLiteral("changed");
        return changed;
    });
    monitors.addLocalMonitor(eventMask(EventType::flagsChanged), [&](const Event& e) -> std::optional<Event> {
        calls << QStringLiteral("flags");
        return e;
    });

    // Tab is swallowed by the first monitor, so injectLocalEvent returns nullopt and the "list"
    // monitor never runs.
    EXPECT_FALSE(monitors.injectLocalEvent(keyDown(keycode::tab)).has_value());
    EXPECT_EQ(calls, QStringList{QStringLiteral("tab-watcher")});

    calls.clear();
    // Command+comma passes the tab watcher unchanged. The second monitor replaces the characters,
    // and the returned event carries that change. The flagsChanged monitor is not called because
    // its mask excludes keyDown.
    const std::optional<Event> passed = monitors.injectLocalEvent(keyDown(keycode::comma, modifier::command));
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(passed->characters, QStringLiteral("changed"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("tab-watcher"), QStringLiteral("list")}));
}

TEST_F(PlatformFake, UnavailableMonitorsGiveNoToken)
{
    // While monitors are unavailable, both add calls give an empty token instead of registering
    // anything.
    desktop->eventMonitors().setAvailable(false);
    EXPECT_FALSE(desktop->eventMonitors().addGlobalMonitor(selectionMask, [](const Event&) {}));
    EXPECT_FALSE(desktop->eventMonitors().addLocalMonitor(selectionMask, [](const Event& e) { return e; }));
}

// The program's own Command+C: key-down marked, key-up not; the frontmost application reacts
// to it, and the key-down comes back to the program's global monitor with the mark.
TEST_F(PlatformFake, PostedKeyEventsCarryTheOwnMarkBackToMonitors)
{
    // Activating the editor takes the program out of front, so posted keys go to the frontmost
    // application and to global monitors.
    desktop->addApplication(editorPid, QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    ASSERT_TRUE(desktop->workspace().activateApplication(editorPid));

    QList<Event> seen;
    desktop->eventMonitors().addGlobalMonitor(eventMask(EventType::keyDown) | eventMask(EventType::keyUp),
                                              [&](const Event& e) { seen << e; });
    // The responder sees each posted keyboard event and acts as the editor: on Command+C key-down
    // it writes to the pasteboard.
    desktop->keyEvents().setResponder([](const KeyboardEvent& e) {
        if (e.keyDown && e.keyCode == keycode::c && (e.flags & modifier::command))
            current().pasteboard().setString(QStringLiteral("copied in the editor"));
    });

    KeyEvents& keys = current().keyEvents();
    std::optional<KeyboardEvent> down = keys.createKeyboardEvent(keycode::c, true);
    ASSERT_TRUE(down);
    down->flags = modifier::command;
    // Only the key-down gets ownEventMarker in sourceUserData. The key-up keeps its default, so
    // monitors can tell the two apart through isOwnSyntheticEvent().
    down->sourceUserData = ownEventMarker;
    EXPECT_TRUE(keys.post(*down));
    std::optional<KeyboardEvent> up = keys.createKeyboardEvent(keycode::c, false);
    ASSERT_TRUE(up);
    up->flags = modifier::command;
    EXPECT_TRUE(keys.post(*up));

    // The pasteboard text shows that the responder received the key-down with Command set.
    EXPECT_EQ(current().pasteboard().string(), QStringLiteral("copied in the editor"));
    ASSERT_EQ(desktop->keyEvents().postedEvents().size(), 2);
    // Each posted event is recorded with the tap location it was posted at; the session tap is
    // expected.
    EXPECT_EQ(desktop->keyEvents().postedEvents().at(0).tap, EventTapLocation::session);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].type, EventType::keyDown);
    // The mark set on the KeyboardEvent reappears on the Event the monitor receives, along with
    // the key code and the Command flag.
    EXPECT_TRUE(seen[0].isOwnSyntheticEvent());
    EXPECT_EQ(seen[0].keyCode, keycode::c);
    EXPECT_TRUE(seen[0].modifierFlags & modifier::command);
    EXPECT_EQ(seen[1].type, EventType::keyUp);
    EXPECT_FALSE(seen[1].isOwnSyntheticEvent());
}

TEST_F(PlatformFake, PostedKeysGoToLocalMonitorsWhileTheProgramIsInFront)
{
    int global = 0, local = 0;
    desktop->eventMonitors().addGlobalMonitor(anyEventMask, [&](const Event&) { ++global; });
    desktop->eventMonitors().addLocalMonitor(anyEventMask, [&](const Event& e) {
        ++local;
        return std::optional<Event>(e);
    });
    // In the fixture's starting state the program itself is in front.
    ASSERT_EQ(current().workspace().frontmostApplication()->processIdentifier, desktop->workspace().ownPid());
    // With the program in front, a posted key goes once to local monitors and never to global
    // ones, even though both masks take any event.
    current().keyEvents().post(KeyboardEvent{keycode::v, true, modifier::command, ownEventMarker});
    EXPECT_EQ(local, 1);
    EXPECT_EQ(global, 0);
}

TEST_F(PlatformFake, KeyEventCreationCanFailPerDirection)
{
    // The first argument fails key-down creation and the second fails key-up creation. So (false,
    // true) fails only the key-up, and (true, true) fails both.
    desktop->keyEvents().setCreationFails(false, true);
    EXPECT_TRUE(current().keyEvents().createKeyboardEvent(keycode::v, true));
    EXPECT_FALSE(current().keyEvents().createKeyboardEvent(keycode::v, false));
    desktop->keyEvents().setCreationFails(true, true);
    EXPECT_FALSE(current().keyEvents().createKeyboardEvent(keycode::v, true));
}

// Pasting may happen from a network thread; monitors still run on the main thread.
TEST_F(PlatformFake, KeysPostedFromAnotherThreadReachMonitorsOnTheMainThread)
{
    desktop->addApplication(editorPid, QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    desktop->workspace().activateApplication(editorPid);
    QThread* handlerThread = nullptr;
    desktop->eventMonitors().addGlobalMonitor(eventMask(EventType::keyDown),
                                              [&](const Event&) { handlerThread = QThread::currentThread(); });

    // The post runs on a thread that has already finished before the checks. Delivery to monitors
    // is queued for the main thread, hence the wait below.
    QThread* poster = QThread::create([] {
        current().keyEvents().post(KeyboardEvent{keycode::v, true, modifier::command, ownEventMarker});
    });
    poster->start();
    poster->wait();
    delete poster;

    // The post is recorded on the posting thread itself, before the main event loop has run.
    EXPECT_EQ(desktop->keyEvents().postedEvents().size(), 1);
    // qWaitFor spins the main event loop until the monitor has run or eventually::patienceMs has
    // passed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return handlerThread != nullptr; }, eventually::patienceMs));
    // The handler must have run on the application's main thread, not on the posting thread.
    EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
}
