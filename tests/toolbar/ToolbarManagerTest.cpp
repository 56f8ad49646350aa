// The toolbar's state machine on the simulated desktop: showing, the hide rules, the delayed
// hides of earlier showings, pausing, and the panel's order-out hook.
#include "support/Eventually.h"
#include "ToolbarTestSupport.h"

#include "toolbar/FloatingToolbar.h"
#include "toolbar/PanelDelegate.h"

#include <QElapsedTimer>

using platform::EventType;

using ToolbarManagerTest = ToolbarFixture;

namespace {

platform::Event scrollEvent()
{
    platform::Event event;
    event.type = EventType::scrollWheel;
    event.scrollingDeltaY = -1;
    return event;
}

} // namespace

TEST_F(ToolbarManagerTest, ATextSelectionShowsThePanelBesideItAndAnEmptyOneHidesIt)
{
    QSignalSpy visible(manager.get(), &ToolbarManager::isVisibleChanged);
    publish(selection());
    ASSERT_TRUE(manager->isVisible());
    PlainFloatingPanel* panel = manager->toolbarWindow();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->frame().height(), FloatingToolbar::barHeight);
    // Released in the upper half of the selection (screen y 500..520): above it, 10 points up.
    EXPECT_DOUBLE_EQ(panel->frame().y(), 530);
    EXPECT_NEAR(panel->frame().center().x(), 120, 0.5);
    EXPECT_TRUE(manager->isDistanceCheckRunning());

    for (const std::optional<SelectedTextContext>& hiding :
         {std::optional(selection(QString())), std::optional<SelectedTextContext>(), [this] {
              SelectedTextContext focus = selection();
              focus.text.reset();
              return std::optional(focus);
          }()}) {
        publish(selection());
        ASSERT_TRUE(manager->isVisible());
        publish(hiding);
        EXPECT_FALSE(manager->isVisible());
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(manager->isDistanceCheckRunning());
    }
}

TEST_F(ToolbarManagerTest, ANewSelectionWhileShownLeavesThePanelInPlace)
{
    showToolbar(selection());
    PlainFloatingPanel* panel = manager->toolbarWindow();
    const QRectF before = panel->frame();
    QSignalSpy visible(manager.get(), &ToolbarManager::isVisibleChanged);

    desktop->screens().setMouseLocation(QPointF(700, 200));
    SelectedTextContext elsewhere = selection(QStringLiteral("quick"));
    elsewhere.textBounds = QRectF(600, 680, 50, 20);
    publish(elsewhere);

    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(panel->frame(), before);
    EXPECT_EQ(visible.count(), 0);
}

TEST_F(ToolbarManagerTest, RepeatedContextsAreHandledOnceUntilAnotherComesBetween)
{
    QSignalSpy visible(manager.get(), &ToolbarManager::isVisibleChanged);
    publish(selection());
    manager->setVisible(false, std::nullopt); // hidden by another rule (say, a finished replace)
    publish(selection());                     // the same value again: dropped
    EXPECT_FALSE(manager->isVisible());
    publish(selection(QStringLiteral("quick")));
    EXPECT_TRUE(manager->isVisible());
    publish(std::nullopt);
    publish(selection(QStringLiteral("quick"))); // the same as two values ago: handled
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(visible.count(), 5);
}

TEST_F(ToolbarManagerTest, ThePointer120PointsAwayHidesTheToolbar)
{
    struct Case {
        const char* name;
        double distance; // straight below the panel's bottom edge
        bool hides;
    };
    for (const Case c : {Case{"119.9 points", 119.9, false}, Case{"exactly 120 points", 120, true},
                         Case{"far away", 400, true}}) {
        SCOPED_TRACE(c.name);
        publish(std::nullopt);
        showToolbar(selection());
        const QRectF frame = manager->toolbarWindow()->frame();
        desktop->screens().setMouseLocation(QPointF(frame.center().x(), frame.y() - c.distance));
        if (c.hides) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVisible(); }, eventually::patienceMs));
        } else {
            settle();
            EXPECT_TRUE(manager->isVisible());
        }
    }
}

TEST_F(ToolbarManagerTest, APointerBackOnThePanelWithinTheDelayStillHides)
{
    showToolbar(selection());
    const QRectF frame = manager->toolbarWindow()->frame();
    desktop->screens().setMouseLocation(QPointF(frame.center().x(), frame.y() - 500));
    manager->hideIfMouseFarAway(manager->toolbarWindow());
    desktop->screens().setMouseLocation(frame.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVisible(); }, eventually::patienceMs));
}

TEST_F(ToolbarManagerTest, HoveringTheToolbarOrItsListKeepsItOpenFarFromThePointer)
{
    showToolbar(selection());
    manager->setIsHoveringOnToolbar(true);
    desktop->screens().setMouseLocation(QPointF(1400, 10));
    settle();
    EXPECT_TRUE(manager->isVisible());
    manager->setIsHoveringOnToolbar(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVisible(); }, eventually::patienceMs));
}

TEST_F(ToolbarManagerTest, ADelayedHideSpareAToolbarShownAgainForANewSelection)
{
    // The distance check's hide: scheduled, then the toolbar is hidden and shown for new text.
    showToolbar(selection());
    desktop->screens().setMouseLocation(QPointF(1400, 10));
    manager->hideIfMouseFarAway(manager->toolbarWindow());
    manager->setIsHoveringOnToolbar(true); // keeps the new showing's own check quiet
    publish(std::nullopt);
    publish(selection(QStringLiteral("quick")));
    settle();
    EXPECT_TRUE(manager->isVisible()) << "a hide scheduled for the earlier showing hid the new one";

    // The error view's hide: the same.
    manager->setError(ToolbarError::selectionChanged());
    publish(std::nullopt);
    EXPECT_FALSE(manager->error().has_value()) << "hiding clears the error";
    publish(selection(QStringLiteral("fox")));
    settle();
    EXPECT_TRUE(manager->isVisible()) << "the error's 5 s hide hid a newer showing";
}

TEST_F(ToolbarManagerTest, AnErrorHidesItsShowingLaterEvenUnderThePointerAndIsCleared)
{
    showToolbar(selection());
    manager->setIsHoveringOnToolbar(true);
    manager->setIsLoading(true);
    manager->setError(ToolbarError::selectionChanged());
    manager->setIsLoading(false);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_FALSE(manager->isDistanceCheckRunning()) << "the error view has no distance check";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVisible(); }, eventually::patienceMs));
    EXPECT_FALSE(manager->error().has_value());
}

TEST_F(ToolbarManagerTest, LoadingAndErrorViewsStopTheDistanceCheckUntilTheNextShowing)
{
    showToolbar(selection());
    auto* toolbar = qobject_cast<FloatingToolbar*>(manager->toolbarWindow()->rootView());
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->content(), FloatingToolbar::Content::toolView);
    EXPECT_TRUE(manager->isShowToolView());

    manager->setIsLoading(true);
    EXPECT_EQ(toolbar->content(), FloatingToolbar::Content::loading);
    EXPECT_FALSE(manager->isShowToolView());
    EXPECT_FALSE(manager->isDistanceCheckRunning());
    desktop->screens().setMouseLocation(QPointF(1400, 10));
    settle();
    EXPECT_TRUE(manager->isVisible()) << "the pointer far away hid the loading view";

    manager->setIsLoading(false); // finished without error: hides
    EXPECT_FALSE(manager->isVisible());
    desktop->screens().setMouseLocation(QPointF(120, 515));
    publish(selection(QStringLiteral("quick")));
    EXPECT_EQ(toolbar->content(), FloatingToolbar::Content::toolView);
    EXPECT_TRUE(manager->isDistanceCheckRunning());
}

TEST_F(ToolbarManagerTest, TheScrollWheelInAnotherApplicationHidesTheToolbar)
{
    EXPECT_TRUE(manager->hasScrollMonitor());
    showToolbar(selection());
    EXPECT_EQ(desktop->eventMonitors().injectGlobalEvent(scrollEvent()), 1);
    EXPECT_FALSE(manager->isVisible());
    // Also while paused: the scroll monitor stays.
    manager->pause();
    manager->setVisible(true, selection());
    desktop->eventMonitors().injectGlobalEvent(scrollEvent());
    EXPECT_FALSE(manager->isVisible());
}

TEST_F(ToolbarManagerTest, PauseRemovesTheSelectionMonitorAndResumeInstallsItWhenTrusted)
{
    TextSelectionManager& selectionManager = TextSelectionManager::shared();
    selectionManager.installSelectionMonitor();
    const int withSelectionMonitor = desktop->eventMonitors().globalMonitorCount();
    QSignalSpy paused(manager.get(), &ToolbarManager::isPausedChanged);

    manager->pause();
    EXPECT_TRUE(manager->isPaused());
    EXPECT_FALSE(selectionManager.observer.has_value());
    EXPECT_EQ(desktop->eventMonitors().globalMonitorCount(), withSelectionMonitor - 1);
    manager->pause(); // nothing left to remove
    EXPECT_EQ(desktop->eventMonitors().globalMonitorCount(), withSelectionMonitor - 1);

    desktop->accessibility().setTrusted(false);
    const int prompts = desktop->accessibility().promptCount();
    manager->resume();
    EXPECT_FALSE(manager->isPaused());
    EXPECT_EQ(desktop->accessibility().promptCount(), prompts + 1);
    EXPECT_FALSE(selectionManager.observer.has_value());

    desktop->accessibility().setTrusted(true);
    manager->resume();
    manager->resume(); // a second resume replaces the monitor instead of adding one
    EXPECT_TRUE(selectionManager.observer.has_value());
    EXPECT_EQ(desktop->eventMonitors().globalMonitorCount(), withSelectionMonitor);
    EXPECT_EQ(paused.count(), 5);
}

TEST_F(ToolbarManagerTest, WhilePausedSelectionsInOtherApplicationsShowNothing)
{
    TextSelectionManager::shared().installSelectionMonitor();
    manager->pause();
    platform::Event up;
    up.type = EventType::leftMouseUp;
    up.clickCount = 2;
    up.hasSystemEvent = true;
    EXPECT_EQ(desktop->eventMonitors().injectGlobalEvent(up), 0);
    EXPECT_FALSE(manager->isVisible());
}

TEST(PlainFloatingPanel, NeverTakesTheFocusAndTellsItsDelegateOnceBeforeOrderingOut)
{
    PlainFloatingPanel panel;
    EXPECT_FALSE(panel.canBecomeKeyWindow());
    EXPECT_FALSE(panel.canBecomeMainWindow());
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));

    // Without a delegate it orders out normally.
    panel.orderFront();
    EXPECT_TRUE(panel.isVisible());
    panel.orderOut();
    EXPECT_FALSE(panel.isVisible());

    auto delegate = std::make_shared<PanelDelegate>();
    delegate->beforeOrderOut(); // without an action: nothing
    int calls = 0;
    bool visibleDuringHook = false;
    delegate->beforePanelOrderOut = [&] {
        ++calls;
        visibleDuringHook = panel.isVisible();
    };
    panel.floatingPanelDelegate = delegate;
    panel.orderFront();
    panel.orderOut();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(visibleDuringHook);
    EXPECT_FALSE(panel.isVisible());
}

TEST(PlainFloatingPanel, IsDraggedByItsBackgroundButNotByItsControls)
{
    PlainFloatingPanel panel;
    auto* content = new QWidget;
    content->setFixedSize(200, 32);
    panel.setRootView(content);
    panel.move(100, 100);
    panel.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, eventually::patienceMs));
    EXPECT_EQ(panel.size(), QSize(200, 32)) << "the panel takes its content's size";

    QTest::mousePress(content, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(content, QPoint(60, 30));
    QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(60, 30));
    EXPECT_EQ(panel.pos(), QPoint(150, 120));
}

// The toolbar is hidden nearly all day: hidden, it gives back its native window and buffer;
// shown again it has them anew, with its rounded corners and its place.
TEST(PlainFloatingPanel, HiddenItReleasesItsWindowAndBufferAndShowsAgainWhole)
{
    PlainFloatingPanel panel;
    // Released at the next turn of the event loop (the delay is the next test's).
    panel.setWindowReleaseDelay(0);
    auto* content = new QWidget;
    content->setFixedSize(200, 32);
    panel.setRootView(content);
    panel.setCornerRadius(8);
    panel.move(100, 100);
    panel.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, eventually::patienceMs));
    panel.repaint();
    ASSERT_NE(panel.backingStore(), nullptr);

    panel.orderOut();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.testAttribute(Qt::WA_WState_Created));
    EXPECT_EQ(panel.windowHandle(), nullptr);
    EXPECT_EQ(panel.backingStore(), nullptr);

    panel.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, eventually::patienceMs));
    EXPECT_EQ(panel.pos(), QPoint(100, 100));
    EXPECT_EQ(panel.size(), QSize(200, 32));
    EXPECT_FALSE(panel.mask().isEmpty());
    EXPECT_FALSE(panel.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

// Shown again before the delay has run out (the next selection), the panel shows the window it
// kept; left hidden, it gives the window and buffer back once the delay has passed since its
// last hiding, not since an earlier one. Nothing here depends on how fast the machine is: the
// window is kept across a delay no stall reaches, and a stall only makes the release later,
// never earlier than the delay after the last hiding.
TEST(PlainFloatingPanel, HiddenItKeepsItsWindowUntilItHasStayedHiddenForTheDelay)
{
    PlainFloatingPanel panel;
    panel.setWindowReleaseDelay(3600 * 1000);
    auto* content = new QWidget;
    content->setFixedSize(200, 32);
    panel.setRootView(content);
    panel.move(100, 100);
    panel.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, eventually::patienceMs));
    const WId window = panel.winId();

    panel.orderOut();
    eventually::runFor(100);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_WState_Created)) << "released before the delay";
    panel.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, eventually::patienceMs));
    EXPECT_EQ(panel.winId(), window) << "the kept window is shown again";

    // Hidden, shown again half a delay later and hidden at once: the release comes a whole delay
    // after the last hiding. Counted from the first hiding it would come after half of one, or
    // (with a stall past the first delay) while the panel was shown, and then never.
    constexpr int delayMs = 1000;
    panel.setWindowReleaseDelay(delayMs);
    panel.orderOut();
    eventually::runFor(delayMs / 2);
    panel.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, eventually::patienceMs));
    panel.orderOut();
    QElapsedTimer sinceLastHiding;
    sinceLastHiding.start();
    EXPECT_TRUE(eventually::until([&] { return !panel.testAttribute(Qt::WA_WState_Created); }))
        << "never released";
    EXPECT_EQ(panel.backingStore(), nullptr);
    // Qt's default timers may fire up to 5 % early.
    EXPECT_GE(sinceLastHiding.elapsed(), delayMs * 9 / 10) << "the delay counts from the last hiding";

    panel.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, eventually::patienceMs));
    EXPECT_EQ(panel.pos(), QPoint(100, 100));
}
