// The program's floating windows on the simulated desktop: which stand on top of which, and
// which stay out of the taskbar. (The real stacking under a window manager is checked by the
// whole-program toolbar test.)
#include "support/FakeDesktop.h"
#include "toolbar/PlainFloatingPanel.h"
#include "toolbar/PopoverWindow.h"
#include "windows/FloatingPanel.h"

#include <QLabel>
#include <QWindow>

namespace {

using OwnWindows = PlatformFake;

std::unique_ptr<FloatingPanel> launcherPanel()
{
    return std::make_unique<FloatingPanel>(
        [](FloatingPanel*) {
            auto* label = new QLabel(QStringLiteral("launcher"));
            label->setMinimumSize(300, 200);
            return label;
        },
        FloatingPanel::Options{});
}

// A toolbar-like panel with something in it (an empty one is never put on screen).
std::unique_ptr<PlainFloatingPanel> plainPanel(const QString& text)
{
    auto panel = std::make_unique<PlainFloatingPanel>(QRectF());
    panel->setRootView(new QLabel(text));
    return panel;
}

QWindow* top(platform::fake::FakeApplication& application)
{
    const auto order = application.stackingOrder();
    return order.isEmpty() ? nullptr : order.last().data();
}

TEST_F(OwnWindows, TheWindowOrderedFrontLastStandsOnTop)
{
    auto& application = desktop->application();
    auto toolbarPanel = plainPanel(QStringLiteral("toolbar"));
    auto tooltipPanel = plainPanel(QStringLiteral("tooltip"));
    PlainFloatingPanel& toolbar = *toolbarPanel;
    PlainFloatingPanel& tooltip = *tooltipPanel;
    auto launcher = launcherPanel();

    // A selection shows the toolbar, the pointer its tooltip; then the launcher's shortcut.
    toolbar.orderFront();
    tooltip.orderFront();
    EXPECT_EQ(top(application), tooltip.windowHandle());
    launcher->makeKeyAndOrderFront();
    EXPECT_EQ(top(application), launcher->windowHandle()) << "the launcher opened under the toolbar";
    ASSERT_EQ(application.stackingOrder().size(), 3);

    // A new selection shows the toolbar again, over the launcher.
    toolbar.orderFront();
    EXPECT_EQ(top(application), toolbar.windowHandle());
    launcher->orderFront();
    EXPECT_EQ(top(application), launcher->windowHandle());
    launcher->makeKeyWindow();
    EXPECT_EQ(top(application), launcher->windowHandle());

    // A pop-up opened from the launcher stands over it.
    auto* anchor = new QLabel(QStringLiteral("anchor"), launcher->rootView());
    auto* popover = new PopoverWindow(anchor, Qt::BottomEdge, new QLabel(QStringLiteral("list")), QSize(120, 80));
    popover->present();
    EXPECT_EQ(top(application), popover->windowHandle());
    delete popover;

    // A hidden window is not ordered anywhere.
    toolbar.orderFront();
    launcher->orderOut();
    application.orderAboveOwnWindows(launcher->windowHandle());
    EXPECT_EQ(top(application), toolbar.windowHandle());
}

// A pop-up is transient for the window its anchor is in and floats at that window's level, so
// a window manager keeps it above its owner: the launcher (kept above other windows), the
// toolbar. A pop-up of an ordinary window stays at the ordinary level.
TEST_F(OwnWindows, APopUpBelongsToTheWindowOfItsAnchor)
{
    auto launcher = launcherPanel();
    launcher->makeKeyAndOrderFront();
    auto toolbar = plainPanel(QStringLiteral("toolbar"));
    toolbar->orderFront();
    QWidget window;
    window.show();
    const struct {
        const char* owner;
        QWidget* window;
        bool staysOnTop;
    } owners[] = {{"launcher", launcher.get(), true}, {"toolbar", toolbar.get(), true}, {"window", &window, false}};
    for (const auto& owner : owners) {
        SCOPED_TRACE(owner.owner);
        auto* anchor = new QLabel(QStringLiteral("anchor"), owner.window);
        anchor->show();
        PopoverWindow popover(anchor, Qt::BottomEdge, new QLabel(QStringLiteral("list")), QSize(120, 80));
        popover.present();
        ASSERT_NE(popover.windowHandle(), nullptr);
        EXPECT_EQ(popover.owner(), owner.window);
        EXPECT_EQ(popover.windowHandle()->transientParent(), owner.window->windowHandle());
        EXPECT_EQ(bool(popover.windowFlags() & Qt::WindowStaysOnTopHint), owner.staysOnTop);
        EXPECT_TRUE(popover.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    }
}

// Without a compositing manager a pop-up's window is cut to its box and arrow (what it leaves
// transparent would show black); with one it has no shape.
TEST_F(OwnWindows, WithoutACompositorAPopUpIsCutToItsOutline)
{
    auto launcher = launcherPanel();
    launcher->makeKeyAndOrderFront();
    auto* anchor = new QLabel(QStringLiteral("anchor"), launcher->rootView());
    anchor->setGeometry(100, 100, 40, 20);
    anchor->show();
    PopoverWindow popover(anchor, Qt::BottomEdge, new QLabel(QStringLiteral("list")), QSize(120, 80));
    popover.present();
    ASSERT_EQ(popover.arrowEdge(), Qt::TopEdge);
    const QRect box = popover.contentRect();
    const QRegion shape = popover.mask();
    EXPECT_TRUE(shape.contains(box.center()));
    EXPECT_FALSE(shape.contains(box.topLeft())) << "a rounded corner";
    EXPECT_FALSE(shape.contains(QPoint(0, 0))) << "beside the arrow";
    EXPECT_FALSE(shape.contains(box.bottomRight()));

    desktop->workspace().setCompositing(true);
    EXPECT_TRUE(popover.mask().isEmpty());
    desktop->workspace().setCompositing(false);
    EXPECT_EQ(popover.mask(), shape);
}

TEST_F(OwnWindows, PanelsAndPopUpsStayOutOfTheTaskbar)
{
    auto& application = desktop->application();
    auto launcher = launcherPanel();
    launcher->makeKeyAndOrderFront();
    EXPECT_TRUE(application.isKeptOutOfTaskbar(launcher->windowHandle())) << "the launcher shows in the taskbar";

    auto* anchor = new QLabel(QStringLiteral("anchor"), launcher->rootView());
    PopoverWindow popover(anchor, Qt::BottomEdge, new QLabel(QStringLiteral("list")), QSize(120, 80));
    popover.present();
    EXPECT_TRUE(application.isKeptOutOfTaskbar(popover.windowHandle())) << "a pop-up shows in the taskbar";

    // The toolbar and its tooltip bypass the window manager altogether, so no taskbar lists them.
    auto toolbar = plainPanel(QStringLiteral("toolbar"));
    toolbar->orderFront();
    EXPECT_TRUE(toolbar->windowFlags() & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(toolbar->windowFlags() & Qt::WindowDoesNotAcceptFocus);

    // The program's own windows (settings, feedback, welcome) do show there.
    QWidget window;
    window.show();
    EXPECT_FALSE(application.isKeptOutOfTaskbar(window.windowHandle()));
}

} // namespace
