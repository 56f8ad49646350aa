#include "core/IdleMemory.h"
#include "support/Eventually.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A panel that gives back its native window as the program's panels do when the program is idle.
class Panel : public QWidget {
public:
    int givenBack = 0;

    void hideAndNote()
    {
        hide();
        idlememory::noteWindowHidden(this, [this] {
            ++givenBack;
            destroy();
        });
    }
};

// The delay after a hide, short for a test, back to the program's at the end.
class IdleDelay {
public:
    explicit IdleDelay(int milliseconds) { idlememory::setIdleDelayForTesting(milliseconds); }
    ~IdleDelay() { idlememory::setIdleDelayForTesting(idlememory::idleDelayMs); }
};

// Two panels hidden in turn and one shown again soon (a quick re-open): nothing is given back
// while one is on screen, and the hidden one keeps its window. Once both have stayed hidden for
// the delay after the last hide, each gives its window back, once, and the heap is trimmed. A
// panel shown again after that has a new window, and gives it back after its next hide.
TEST(IdleMemory, PanelsKeepTheirWindowsUntilTheProgramHasBeenIdleThenGiveThemBackOnce)
{
    IdleDelay delay(100);
    Panel launcher;
    Panel toolbar;
    launcher.show();
    toolbar.show();
    const int releases = idlememory::releaseCount();
    const int trims = idlememory::heapTrimCount();

    launcher.hideAndNote();
    toolbar.hideAndNote();
    launcher.show();
    eventually::runFor(400);
    EXPECT_EQ(idlememory::releaseCount(), releases) << "nothing is given back while a panel is on screen";
    EXPECT_EQ(toolbar.givenBack, 0);
    EXPECT_TRUE(toolbar.testAttribute(Qt::WA_WState_Created));
    EXPECT_NE(toolbar.windowHandle(), nullptr);

    launcher.hideAndNote();
    EXPECT_EVENTUALLY_EQ(idlememory::releaseCount(), releases + 1);
    EXPECT_EQ(launcher.givenBack, 1);
    EXPECT_EQ(toolbar.givenBack, 1);
    EXPECT_EQ(launcher.windowHandle(), nullptr);
    EXPECT_EQ(toolbar.windowHandle(), nullptr);
    EXPECT_EQ(idlememory::heapTrimCount(), trims + 1);
    eventually::runFor(400);
    EXPECT_EQ(idlememory::releaseCount(), releases + 1) << "staying hidden does not repeat it";

    launcher.show();
    EXPECT_TRUE(launcher.testAttribute(Qt::WA_WState_Created));
    EXPECT_NE(launcher.windowHandle(), nullptr);
    launcher.hideAndNote();
    EXPECT_EVENTUALLY_EQ(launcher.givenBack, 2);
    EXPECT_EQ(toolbar.givenBack, 1) << "a panel that was not shown again has nothing more to give back";
}

// A panel deleted while hidden is forgotten: the release still runs for the others.
TEST(IdleMemory, APanelDeletedWhileHiddenIsLeftOut)
{
    IdleDelay delay(50);
    Panel kept;
    kept.show();
    auto* gone = new Panel;
    gone->show();
    const int releases = idlememory::releaseCount();
    gone->hideAndNote();
    kept.hideAndNote();
    delete gone;
    EXPECT_EVENTUALLY_EQ(idlememory::releaseCount(), releases + 1);
    EXPECT_EQ(kept.givenBack, 1);
}

} // namespace
