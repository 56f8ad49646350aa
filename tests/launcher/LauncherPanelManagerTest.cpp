#include "support/Eventually.h"
#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherPanelManager.h"
#include "result/ResultView.h"
#include "support/FakeDesktop.h"
#include "windows/FloatingPanel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using platform::Screen;
using ID = Page::ID;

const Screen primary{QStringLiteral("primary"), QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 1.0};
const Screen secondary{QStringLiteral("secondary"), QRectF(1440, -200, 1920, 1080), QRectF(1440, -200, 1920, 1080), 1.0};

const AIModel model{QStringLiteral("OpenAI"), QStringLiteral("GPT-4o"), QStringLiteral("gpt-4o-mini"),
                    QStringLiteral("GPT-4o mini"), QString(), QStringLiteral("basic")};

CommandPtr command(const QString& text)
{
    PromptTemplate t;
    t.id = QStringLiteral("explain");
    t.instruction = QStringLiteral("Explain:");
    return Command::make(QStringLiteral("Explain"), t, {.data = text, .chosenModel = model});
}

class LauncherPanelManagerTest : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        desktop->screens().setScreens({primary, secondary});
        desktop->screens().setMouseLocation(QPointF(100, 100));
        manager().resetForTesting();
    }
    void TearDown() override
    {
        manager().resetForTesting();
        QCoreApplication::processEvents();
        PlatformFake::TearDown();
    }
    static LauncherPanelManager& manager() { return LauncherPanelManager::shared(); }
    static QPointF origin() { return manager().floatingPanel()->frameInScreenCoordinates().topLeft(); }
    static void show()
    {
        manager().show();
        QCoreApplication::processEvents();
    }
};

TEST_F(LauncherPanelManagerTest, CentredOriginUsesTheWholeFrame)
{
    EXPECT_EQ(LauncherPanelManager::centredOrigin(primary), QPointF(420, 150));
    EXPECT_EQ(LauncherPanelManager::centredOrigin(secondary), QPointF(2100, 40));
}

TEST_F(LauncherPanelManagerTest, BuiltOnFirstShowOnTheScreenUnderThePointer)
{
    EXPECT_EQ(manager().floatingPanel(), nullptr);
    desktop->screens().setMouseLocation(QPointF(2000, 300));
    show();
    FloatingPanel* panel = manager().floatingPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(manager().isPresent());
    EXPECT_EQ(panel->frameInScreenCoordinates().size(), QSizeF(600, 600));
    EXPECT_EQ(origin(), QPointF(2100, 40));
    ASSERT_TRUE(manager().screen().has_value());
    EXPECT_EQ(manager().screen()->name, QStringLiteral("secondary"));

    // Shown again on the same screen: one panel, left where the user dragged it.
    panel->setFrameInScreenCoordinates(QRectF(QPointF(1500, 10), QSizeF(600, 600)));
    show();
    EXPECT_EQ(manager().floatingPanel(), panel);
    EXPECT_EQ(origin(), QPointF(1500, 10));

    // The pointer moved to the other screen: centred there.
    desktop->screens().setMouseLocation(QPointF(10, 10));
    show();
    EXPECT_EQ(origin(), QPointF(420, 150));
    EXPECT_EQ(manager().screen()->name, QStringLiteral("primary"));
}

// Prepared ahead of use the panel is built but stays hidden, without a native window; its
// first show still centres it on the screen under the pointer of that moment.
TEST_F(LauncherPanelManagerTest, APreparedPanelIsBuiltHiddenAndPlacedAtItsFirstShow)
{
    desktop->screens().setMouseLocation(QPointF(10, 10));
    manager().prepare();
    QCoreApplication::processEvents();
    FloatingPanel* panel = manager().floatingPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(manager().view(), nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(manager().isPresent());
    EXPECT_FALSE(panel->testAttribute(Qt::WA_WState_Created));
    EXPECT_EQ(panel->backingStore(), nullptr);

    manager().prepare();
    EXPECT_EQ(manager().floatingPanel(), panel) << "prepared once";

    desktop->screens().setMouseLocation(QPointF(2000, 300));
    show();
    EXPECT_EQ(manager().floatingPanel(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(manager().isPresent());
    EXPECT_EQ(origin(), QPointF(2100, 40));
    EXPECT_EQ(manager().screen()->name, QStringLiteral("secondary"));
}

// Left partly off screen (dragged there, or moved there by the window manager), the panel comes
// back whole at its next show, moved the least: onto the screen that holds its centre, else the
// one it was last centred on. Whole on a screen, it stays where it is.
TEST_F(LauncherPanelManagerTest, ItOpensWholeOnAScreen)
{
    show();
    ASSERT_EQ(manager().screen()->name, QStringLiteral("primary"));
    const struct {
        QPointF left;
        QPointF opens;
    } cases[] = {
        {{100, 50}, {100, 50}},       // whole on the primary screen
        {{1500, 10}, {1500, 10}},     // whole on the other screen
        {{1000, -400}, {840, 0}},     // mostly below the screen, its centre on none
        {{-250, 450}, {0, 300}},      // over the left and top edges
        {{1200, 100}, {1440, 100}},   // across both screens, its centre on the other one
        {{200, 100}, {200, 100}},
    };
    for (const auto& c : cases) {
        manager().floatingPanel()->orderOut();
        manager().floatingPanel()->setFrameInScreenCoordinates(QRectF(c.left, QSizeF(600, 600)));
        show();
        EXPECT_EQ(origin(), c.opens) << "left at " << c.left.x() << ", " << c.left.y();
        EXPECT_TRUE(manager().floatingPanel()->isVisible());
    }
}

TEST_F(LauncherPanelManagerTest, PointerOnNoScreenLeavesThePanelWhereItIs)
{
    show();
    const QPointF before = origin();
    desktop->screens().setMouseLocation(QPointF(-5000, -5000));
    show();
    EXPECT_EQ(origin(), before);
    EXPECT_EQ(manager().screen()->name, QStringLiteral("primary"));
    EXPECT_TRUE(manager().floatingPanel()->isVisible());
}

TEST_F(LauncherPanelManagerTest, OpenPushesAResultPageAndReplacesOne)
{
    QSignalSpy shown(&manager(), &LauncherPanelManager::shown);
    // Hidden: shown first, then the page.
    manager().open(command(QStringLiteral("one")));
    EXPECT_EQ(shown.count(), 1);
    ASSERT_NE(manager().floatingPanel(), nullptr);
    EXPECT_EQ(manager().naviState().currentPage(), ID::Result);
    auto* first = qobject_cast<ResultView*>(manager().view()->currentView());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager().naviState().pageStack().last().flag, Page::Flag::SingleTop);

    manager().floatingPanel()->activateWindow();
    EXPECT_EVENTUALLY(manager().floatingPanel()->isKeyWindow());
    const CommandPtr second = command(QStringLiteral("two"));
    manager().open(second);
    EXPECT_EQ(shown.count(), 1) << "the key panel is not shown again";
    QCoreApplication::processEvents();
    ASSERT_EQ(manager().naviState().pageStack().size(), 1);
    auto* replacing = qobject_cast<ResultView*>(manager().view()->currentView());
    ASSERT_NE(replacing, nullptr);
    EXPECT_EQ(replacing->command(), second);
}

TEST_F(LauncherPanelManagerTest, HidingReturnsHomeUnlessThePageIsKept)
{
    manager().open(command(QStringLiteral("kept")));
    QCoreApplication::processEvents();
    FloatingPanel* panel = manager().floatingPanel();

    // A temporary hide (the sign-in from the Result page) keeps the page, once.
    manager().setKeepsCurrentPage(true);
    panel->orderOut();
    EXPECT_FALSE(manager().isPresent());
    EXPECT_EQ(manager().naviState().currentPage(), ID::Result);
    EXPECT_FALSE(manager().keepsCurrentPage());
    show();
    EXPECT_EQ(manager().naviState().currentPage(), ID::Result);

    // Any other hide (Esc, focus lost) empties the stack.
    panel->orderOut();
    EXPECT_EQ(manager().naviState().currentPage(), ID::Home);
    show();
    EXPECT_EQ(manager().view()->currentView(), manager().view()->homePage());
}

TEST_F(LauncherPanelManagerTest, LosingFocusHidesUnlessPinnedAndBackLeavesItUnpinned)
{
    manager().open(command(QStringLiteral("pinned")));
    QCoreApplication::processEvents();
    FloatingPanel* panel = manager().floatingPanel();
    auto* page = qobject_cast<ResultView*>(manager().view()->currentView());
    ASSERT_NE(page, nullptr);

    page->pinButton()->click();
    EXPECT_TRUE(manager().view()->isPinned());
    EXPECT_TRUE(panel->isPinned().value());
    panel->resignKey();
    EXPECT_TRUE(panel->isVisible());

    // Back from the pinned page: the flag is false on both sides and the panel hides again.
    page->backButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(manager().naviState().currentPage(), ID::Home);
    EXPECT_FALSE(manager().view()->isPinned());
    EXPECT_FALSE(panel->isPinned().value());
    panel->resignKey();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(LauncherPanelManagerTest, EveryShowAsksTheDesktopToFocusThePanel)
{
    // The search field types only when the desktop gives the panel the keyboard focus, also
    // when the panel comes back after being hidden and no other window is in front.
    show();
    FloatingPanel* panel = manager().floatingPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->windowHandle(), nullptr);
    QList<QPointer<QWindow>> expected{panel->windowHandle()};
    EXPECT_EQ(desktop->application().activatedWindows(), expected);

    for (int again = 0; again < 2; ++again) {
        panel->orderOut();
        show();
        expected.append(panel->windowHandle());
    }
    EXPECT_EQ(desktop->application().activatedWindows(), expected);

    // Showing without the focus (a pinned page kept on screen) asks for nothing.
    panel->orderOut();
    panel->orderFront();
    EXPECT_EQ(desktop->application().activatedWindows().size(), expected.size());
}

} // namespace
