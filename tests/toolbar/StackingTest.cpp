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
