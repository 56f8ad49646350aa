#include "core/IdleMemory.h"
#include "support/Eventually.h"
#include "support/FakeDesktop.h"
#include "windows/FloatingPanel.h"
#include "windows/FullSizeHostingView.h"
#include "windows/VisualEffectView.h"
#include "support/MouseDrag.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>

class FloatingPanelTest : public PlatformFake {
protected:
    bool presented = false;
    bool hovered = false;
    bool pinned = false;

    std::unique_ptr<FloatingPanel> makePanel()
    {
        FloatingPanel::Options options;
        options.isPresented = Binding<bool>{[this] { return presented; }, [this](const bool& v) { presented = v; }};
        options.isHovered = Binding<bool>{[this] { return hovered; }, [this](const bool& v) { hovered = v; }};
        options.isPinned = Binding<bool>{[this] { return pinned; }, [this](const bool& v) { pinned = v; }};
        return std::make_unique<FloatingPanel>([](FloatingPanel*) {
            auto* label = new QLabel(QStringLiteral("content"));
            label->setMinimumSize(300, 200);
            return label;
        }, options);
    }
};

TEST_F(FloatingPanelTest, LosingFocusOrdersOutUnlessPinned)
{
    auto panel = makePanel();
    panel->makeKeyAndOrderFront();
    EXPECT_TRUE(presented);
    EXPECT_TRUE(panel->isVisible());

    panel->resignKey();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(presented);

    pinned = true;
    panel->orderFront();
    ASSERT_TRUE(presented);
    panel->resignKey();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(presented);
}

// Hidden, the panel keeps its native window and window buffer through a quick re-open (the same
// window is shown again); once the program has been idle for the delay after the hide it gives
// both back, and shown again it has them anew, takes the focus and keeps its content, place and
// rounded corners.
TEST_F(FloatingPanelTest, HiddenItKeepsItsWindowThroughQuickReopensAndGivesItBackOnceIdle)
{
    struct IdleDelay {
        explicit IdleDelay(int milliseconds) { idlememory::setIdleDelayForTesting(milliseconds); }
        ~IdleDelay() { idlememory::setIdleDelayForTesting(idlememory::idleDelayMs); }
    };
    auto panel = makePanel();
    panel->setFrameInScreenCoordinates(QRectF(100, 200, 300, 200));
    panel->makeKeyAndOrderFront();
    QCoreApplication::processEvents();
    const QPointer<QWindow> window = panel->windowHandle();
    ASSERT_NE(window, nullptr);
    panel->repaint();
    ASSERT_NE(panel->backingStore(), nullptr);

    {
        const IdleDelay longer(60000);
        panel->orderOut();
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        EXPECT_TRUE(panel->testAttribute(Qt::WA_WState_Created)) << "kept while hidden";
        EXPECT_NE(panel->backingStore(), nullptr);
        panel->makeKeyAndOrderFront();
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get(), eventually::patienceMs));
        EXPECT_TRUE(window) << "a quick re-open shows the same window";
        EXPECT_EQ(panel->windowHandle(), window.data());
    }

    {
        const IdleDelay shorter(50);
        panel->orderOut();
        EXPECT_EVENTUALLY(!panel->testAttribute(Qt::WA_WState_Created));
        EXPECT_EQ(panel->windowHandle(), nullptr);
        EXPECT_EQ(panel->backingStore(), nullptr);
    }

    panel->makeKeyAndOrderFront();
    EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get(), eventually::patienceMs));
    EXPECT_TRUE(presented);
    ASSERT_NE(panel->windowHandle(), nullptr);
    EXPECT_TRUE(panel->windowHandle()->isVisible());
    EXPECT_EQ(panel->frameInScreenCoordinates(), QRectF(100, 200, 300, 200));
    EXPECT_TRUE(panel->findChild<QLabel*>());
    EXPECT_FALSE(panel->rootView()->mask().isEmpty());
}

// Shown, the panel waits for the window manager's focus: a deactivation that comes first (a
// focus-out of its previous showing, which Qt reports a moment late to the window it kept) does
// not hide it; once the window manager has given it the focus on screen, losing it does, and so
// on at its next show. The events come in the order an X server sends them: the window exposed,
// then focused.
TEST_F(FloatingPanelTest, ADeactivationBeforeItHadTheFocusDoesNotHideIt)
{
    auto panel = makePanel();
    QEvent deactivate(QEvent::WindowDeactivate);
    QEvent activate(QEvent::WindowActivate);
    for (const char* showing : {"first", "second"}) {
        panel->makeKeyAndOrderFront();
        QCoreApplication::sendEvent(panel.get(), &deactivate);
        EXPECT_TRUE(panel->isVisible()) << showing;
        EXPECT_TRUE(presented) << showing;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), eventually::patienceMs)) << showing;
        QCoreApplication::sendEvent(panel.get(), &activate);

        QCoreApplication::sendEvent(panel.get(), &deactivate);
        EXPECT_FALSE(panel->isVisible()) << showing;
        EXPECT_FALSE(presented) << showing;
    }
}

// Opened from the tray menu, the panel comes up while Qt counts down to reporting the program
// inactive (the menu lost the focus as its grab ended), and Qt's own activation request, coming
// back to it, already reported the panel active. On a busy machine the window manager's focus
// comes after that countdown, or before it but read after it: either way Qt's report of the
// program inactive reaches the panel before the focus-in, which is no loss of the focus. The
// user's leaving it afterwards hides it.
TEST_F(FloatingPanelTest, QtsReportOfTheProgramInactiveBeforeTheWindowManagersFocusIsReadDoesNotHideIt)
{
    desktop->addApplication(501, QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    const platform::WindowID editor = desktop->workspace().addWindow(501);
    platform::Workspace& workspace = platform::current().workspace();
    auto panel = makePanel();
    QEvent deactivate(QEvent::WindowDeactivate);
    QEvent activate(QEvent::WindowActivate);
    const pid_t program = desktop->workspace().ownPid();
    for (const bool focusFirst : {false, true}) {
        SCOPED_TRACE(focusFirst ? "the window manager's focus before Qt's report" : "Qt's report first");
        workspace.activateWindow(editor);
        panel->makeKeyAndOrderFront();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), eventually::patienceMs));
        // The window manager has not moved the focus yet.
        desktop->workspace().moveKeyboardFocus(501, editor);
        const auto here = std::optional<platform::WindowID>(platform::WindowID(panel->winId()));
        auto focusArrives = [&] { desktop->workspace().moveKeyboardFocus(program, here); };
        if (focusFirst)
            focusArrives();
        QCoreApplication::sendEvent(panel.get(), &activate); // Qt's own request, come back
        QCoreApplication::sendEvent(panel.get(), &deactivate); // the program reported inactive
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(presented);
        if (!focusFirst)
            focusArrives();
        QCoreApplication::sendEvent(panel.get(), &activate); // the focus-in, read at last
        EXPECT_EVENTUALLY(!panel->awaitsFocus());
        EXPECT_TRUE(panel->isVisible());

        workspace.activateWindow(editor);
        QCoreApplication::sendEvent(panel.get(), &deactivate);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(presented);
    }
}

// Hidden and shown again in the same turn of the event loop, the panel keeps its window.
TEST_F(FloatingPanelTest, ShownAgainAtOnceItKeepsItsWindow)
{
    auto panel = makePanel();
    panel->orderFront();
    QCoreApplication::processEvents();
    const QWindow* window = panel->windowHandle();
    ASSERT_NE(window, nullptr);
    panel->orderOut();
    panel->orderFront();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->windowHandle(), window);
    EXPECT_TRUE(panel->isVisible());
}

// Stepping back while staying on screen gives the focus to the application that was in front
// when the panel was made key; the program itself in front then is not remembered.
TEST_F(FloatingPanelTest, SteppingBackGivesTheFocusToTheApplicationInFrontBefore)
{
    desktop->addApplication(501, QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    desktop->addApplication(502, QStringLiteral("com.example.viewer"), QStringLiteral("Viewer"));
    platform::Workspace& workspace = platform::current().workspace();
    auto panel = makePanel();
    struct Case {
        const char* what;
        std::function<void()> bringToFront;
        pid_t focusAfter;
    };
    const Case cases[] = {
        {"the editor in front", [&] { workspace.activateApplication(501); }, 501},
        {"the viewer in front", [&] { workspace.activateApplication(502); }, 502},
        // Nothing new to give back to: the last other application gets it again.
        {"the program in front", [] { platform::current().application().activate(); }, 502},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.bringToFront();
        panel->makeKeyAndOrderFront();
        platform::current().application().activate(); // the panel took the focus
        panel->resignKeyWindowKeepingOnScreen();
        EXPECT_EQ(workspace.frontmostProcessIdentifier(), std::optional<pid_t>(c.focusAfter));
        EXPECT_TRUE(panel->isVisible());
        panel->orderOut();
    }
}

// An answer goes in while the panel stays on screen: the focus goes to the application and
// comes back. However Qt reports that round trip, the panel stays on screen through it, and
// the user's leaving it afterwards hides it (it is not pinned). Qt reports it as two changes;
// or not at all, when the focus-out and the focus-in come within the moment Qt waits before it
// believes a focus-out (a quick hand-off, or a busy program reading both at once); or with the
// focus-out believed only once the desktop has the focus back, and the focus-in after it.
TEST_F(FloatingPanelTest, AfterAHandOffLosingTheFocusHidesItHoweverQtReportedTheReturn)
{
    desktop->addApplication(501, QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    const platform::WindowID editor = desktop->workspace().addWindow(501);
    platform::Workspace& workspace = platform::current().workspace();
    const std::optional<pid_t> program(pid_t(QCoreApplication::applicationPid()));
    // The window manager takes its time: the focus moves after it was asked for.
    desktop->workspace().setFocusDelay(50);
    auto panel = makePanel();
    QEvent deactivate(QEvent::WindowDeactivate);
    QEvent activate(QEvent::WindowActivate);
    struct Case {
        const char* what;
        bool focusOutOnTime; // Qt reports the focus-out while the application has the focus
        bool focusOutLate;   // Qt reports it once the desktop has given the focus back
        bool focusIn;        // Qt reports the focus-in once the focus is back
    };
    const Case cases[] = {
        {"both changes reported", true, false, true},
        {"neither reported", false, false, false},
        {"the focus-out reported late", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel->makeKeyAndOrderFront();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), eventually::patienceMs));
        EXPECT_EVENTUALLY(workspace.keyboardFocusProcessIdentifier() == program);
        QCoreApplication::sendEvent(panel.get(), &activate);

        panel->resignKeyWindowKeepingOnScreen(editor);
        EXPECT_EVENTUALLY(workspace.keyboardFocusWindow() == std::optional<platform::WindowID>(editor));
        if (c.focusOutOnTime)
            QCoreApplication::sendEvent(panel.get(), &deactivate);
        EXPECT_TRUE(panel->isVisible());

        panel->makeKeyWindow();
        EXPECT_EVENTUALLY(workspace.keyboardFocusProcessIdentifier() == program);
        EXPECT_EVENTUALLY(!panel->keepsOnScreen());
        if (c.focusOutLate)
            QCoreApplication::sendEvent(panel.get(), &deactivate);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(presented);
        if (c.focusIn)
            QCoreApplication::sendEvent(panel.get(), &activate);

        // The user goes back to the application.
        workspace.activateWindow(editor);
        EXPECT_EVENTUALLY(workspace.keyboardFocusWindow() == std::optional<platform::WindowID>(editor));
        QCoreApplication::sendEvent(panel.get(), &deactivate);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(presented);
    }
}

TEST_F(FloatingPanelTest, ClosingReportsThePanelGone)
{
    auto panel = makePanel();
    panel->orderFront();
    ASSERT_TRUE(presented);
    bool visibleWhenWritten = true;
    panel.get()->close();
    visibleWhenWritten = panel->isVisible();
    EXPECT_FALSE(presented);
    EXPECT_FALSE(visibleWhenWritten);
}

TEST_F(FloatingPanelTest, HoverTrackingWritesTheBinding)
{
    auto panel = makePanel();
    panel->orderFront();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(panel.get(), &enter);
    EXPECT_TRUE(hovered);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel.get(), &leave);
    EXPECT_FALSE(hovered);
}

TEST_F(FloatingPanelTest, AbsentBindingsReadTheirDefaults)
{
    FloatingPanel panel([](FloatingPanel*) { return new QWidget; }, {});
    EXPECT_TRUE(panel.isPresented().value());
    EXPECT_TRUE(panel.isHoveredBinding().value());
    EXPECT_FALSE(panel.isPinned().value());
    panel.orderFront();
    panel.resignKey();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.canBecomeKey());
    EXPECT_TRUE(panel.canBecomeMain());
}

TEST_F(FloatingPanelTest, FramesArePlacedFromScreenCoordinates)
{
    // One 1440 × 900 screen at Qt's origin: y grows downward in Qt, upward in screen coordinates.
    auto panel = makePanel();
    panel->setFrameInScreenCoordinates(QRectF(420, 150, 600, 400));
    EXPECT_EQ(panel->geometry(), QRect(420, 900 - 150 - 400, 600, 400));
    EXPECT_EQ(panel->frameInScreenCoordinates(), QRectF(420, 150, 600, 400));
}

// Dragged by its background the panel moves; its content is clipped to the rounded corners.
TEST_F(FloatingPanelTest, TheBackgroundDragsThePanelAndTheContentIsClippedToItsCorners)
{
    auto panel = makePanel();
    panel->orderFront();
    auto* content = panel->findChild<QLabel*>();
    ASSERT_TRUE(content);
    const QPoint before = panel->pos();
    dragWithLeftButton(content, QPoint(150, 100), QPoint(40, 25));
    EXPECT_EQ(panel->pos(), before + QPoint(40, 25));

    const QRegion mask = content->mask();
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_TRUE(mask.contains(QPoint(150, 100)));
    EXPECT_TRUE(mask.contains(QPoint(12, 1)));
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(content->width() - 1, content->height() - 1)));
}

// Without a compositing manager what a see-through window leaves transparent shows black, so
// the panel's window itself is cut to its rounded corners; while a compositing manager runs it
// has no shape (its corners stay smooth). It follows the manager starting and stopping, and
// its own size.
TEST_F(FloatingPanelTest, WithoutACompositorTheWindowIsCutToItsRoundedCorners)
{
    auto panel = makePanel();
    panel->orderFront();
    const auto cutToCorners = [&panel](QSize size) {
        const QRegion shape = panel->mask();
        const QPoint far(size.width() - 1, size.height() - 1);
        return !shape.isEmpty() && shape.contains(QPoint(size.width() / 2, size.height() / 2))
            && shape.contains(QPoint(12, 1)) && !shape.contains(QPoint(0, 0)) && !shape.contains(far)
            && !shape.contains(QPoint(far.x(), 0)) && !shape.contains(QPoint(0, far.y()))
            && shape.boundingRect() == QRect(QPoint(0, 0), size);
    };
    EXPECT_TRUE(cutToCorners(panel->size())) << "no compositing manager at first";
    const struct {
        bool compositing;
        bool cut;
    } steps[] = {{true, false}, {false, true}, {true, false}, {false, true}};
    for (const auto& step : steps) {
        desktop->workspace().setCompositing(step.compositing);
        EXPECT_EQ(cutToCorners(panel->size()), step.cut) << "compositing " << step.compositing;
        if (step.compositing) {
            EXPECT_TRUE(panel->mask().isEmpty());
        }
    }
    panel->resize(400, 300);
    EXPECT_TRUE(cutToCorners(QSize(400, 300))) << "the shape follows the size";
}

TEST(HostingViewTest, ContentFillsTheWindowFromItsTopEdge)
{
    auto* root = new QLabel(QStringLiteral("root"));
    FullSizeHostingView host(root);
    host.resize(300, 200);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(root->geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(host.safeAreaInsets(), QMargins());
}

TEST(VisualEffectViewTest, AnUpdateChangesTheMaterialOfTheSameView)
{
    VisualEffectView view({VisualEffectView::Material::sidebar, VisualEffectView::BlendingMode::withinWindow,
                           VisualEffectView::State::active, false});
    const QColor sidebar = view.materialColor();
    const QWidget* before = &view;
    view.update({VisualEffectView::Material::hudWindow, VisualEffectView::BlendingMode::withinWindow,
                 VisualEffectView::State::active, false});
    EXPECT_EQ(view.configuration().material, VisualEffectView::Material::hudWindow);
    EXPECT_NE(view.materialColor(), sidebar);
    EXPECT_EQ(before, &view);
}
