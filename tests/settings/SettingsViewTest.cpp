/*
 * Tests for the settings window: which tab it opens on from the stored key, how the chosen tab
 * carries to the next window, page and window heights, that an idle window stops painting, the
 * program's activation policy while the window is open, and the system menu's about item.
 * openSettings builds each window with a link opener that does nothing, keeps it alive when closed
 * and runs the event loop twice before handing it over. PaintCounter watches every event in the
 * application but counts only the paints of one window's widgets. SettingsWindowFixture supplies
 * the fresh defaults, fake desktop and window bookkeeping.
 */
#include "SettingsWindowFixture.h"

#include "core/UserDefaults.h"
#include "settings/AboutView.h"
#include "settings/AccountSettingsView.h"
#include "settings/GeneralSettingsView.h"
#include "settings/SettingsView.h"
#include "windows/SystemMenu.h"

#include <QAction>
#include <QMap>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

// The user-defaults key the window reads when it opens and writes on each tab change; tests clear
// or set it before opening a window.
const QString selectedSettingsTabKey = QStringLiteral("selectedSettingsTab");

std::unique_ptr<SettingsView> openSettings()
{
    SettingsView::Environment environment;
    // Links on the about page go nowhere, so no test opens anything outside the process.
    environment.about.openURL = [](const QUrl&) {};
    auto view = std::make_unique<SettingsView>(environment);
    // Closing then only hides the window, so the unique_ptr stays its one owner and a test can
    // show it again after close.
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    view->show();
    // Two turns, so events posted while the first turn's events are handled are also done before
    // the caller looks at the window.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return view;
}

// Counts the paints of one window's widgets, by widget (class and object name).
class PaintCounter : public QObject {
public:
    // Installed on the application so it sees events for every object; the destructor removes it,
    // so counting stops when the counter leaves scope.
    explicit PaintCounter(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    // Keyed by class name, a space and object name, so unnamed widgets of one class share a key:
    // two unnamed QLabel paints show as "QLabel : 2".
    QMap<QString, int> paints;
    int total() const
    {
        int sum = 0;
        for (const int n : paints)
            sum += n;
        return sum;
    }
    std::string describe() const
    {
        QStringList lines;
        for (auto it = paints.cbegin(); it != paints.cend(); ++it)
            lines << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        return lines.join(QStringLiteral(", ")).toStdString();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only paints of widgets whose top-level window is the watched one count; returning false
        // passes every event on unchanged.
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            ++paints[QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char(' ')
                     + watched->objectName()];
        }
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

class SettingsViewTest : public SettingsWindowFixture {};

TEST_F(SettingsViewTest, AnUnknownStoredTabOpensOnGeneral)
{
    struct Case {
        std::optional<QVariant> stored;
        SettingsView::Tabs expected;
    };
    // Stored 0, 1 and 2 select general, account and about; an absent key and 3, -1 and 99 all fall
    // back to general.
    const Case cases[] = {
        {std::nullopt, SettingsView::Tabs::general}, {QVariant(0), SettingsView::Tabs::general},
        {QVariant(1), SettingsView::Tabs::account},  {QVariant(2), SettingsView::Tabs::about},
        {QVariant(3), SettingsView::Tabs::general},  {QVariant(-1), SettingsView::Tabs::general},
        {QVariant(99), SettingsView::Tabs::general},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->toString().toStdString() : "absent");
        // Cleared each round so an earlier case's value cannot carry into this one.
        UserDefaults::standard().removeObject(selectedSettingsTabKey);
        if (c.stored)
            UserDefaults::standard().setValue(selectedSettingsTabKey, *c.stored);
        auto view = openSettings();
        EXPECT_EQ(view->selectedSettingsTab(), c.expected);
        EXPECT_TRUE(view->page(c.expected)->isVisible());
        EXPECT_TRUE(view->tabButton(c.expected)->isChecked());
    }
}

TEST_F(SettingsViewTest, TheChosenTabIsRememberedByTheNextWindow)
{
    auto first = openSettings();
    ASSERT_EQ(first->selectedSettingsTab(), SettingsView::Tabs::general);
    QTest::mouseClick(first->tabButton(SettingsView::Tabs::account), Qt::LeftButton);
    EXPECT_EQ(first->selectedSettingsTab(), SettingsView::Tabs::account);
    // The account tab is stored as 1, the value the second window reads back.
    EXPECT_EQ(UserDefaults::standard().integer(selectedSettingsTabKey), 1);
    EXPECT_TRUE(first->accountPage()->isVisible());
    EXPECT_FALSE(first->generalPage()->isVisible());
    first->close();
    // Closed and destroyed before the second window opens, so the second learns the tab only from
    // the stored key.
    first.reset();

    auto second = openSettings();
    EXPECT_EQ(second->selectedSettingsTab(), SettingsView::Tabs::account);
    EXPECT_TRUE(second->accountPage()->isVisible());
    QTest::mouseClick(second->tabButton(SettingsView::Tabs::about), Qt::LeftButton);
    EXPECT_EQ(UserDefaults::standard().integer(selectedSettingsTabKey), 2);
}

TEST_F(SettingsViewTest, GeneralAndAccountAreFourHundredHighAndAboutTakesItsOwnHeight)
{
    auto view = openSettings();
    // General and account pages are 400 high and give the same window height; the about page takes
    // its size hint, so the window is shorter on it.
    EXPECT_EQ(view->width(), 600);
    EXPECT_EQ(view->generalPage()->height(), 400);
    const int generalWindow = view->height();
    view->setSelectedSettingsTab(SettingsView::Tabs::account);
    EXPECT_EQ(view->accountPage()->height(), 400);
    EXPECT_EQ(view->height(), generalWindow);
    view->setSelectedSettingsTab(SettingsView::Tabs::about);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->aboutPage()->height(), view->aboutPage()->sizeHint().height());
    EXPECT_NE(view->aboutPage()->height(), 400);
    EXPECT_LT(view->height(), generalWindow);
}

// An open window nobody touches draws nothing: no widget may ask for another paint from its
// own paint (which kept a processor core busy for as long as the window stayed open).
TEST_F(SettingsViewTest, AnUntouchedWindowStopsPainting)
{
    for (const SettingsView::Tabs tab : {SettingsView::Tabs::general, SettingsView::Tabs::account,
                                         SettingsView::Tabs::about}) {
        SCOPED_TRACE(static_cast<int>(tab));
        auto view = openSettings();
        view->setSelectedSettingsTab(tab);
        // Waiting for exposure makes the first paints happen before counting starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The paints of the window shown and of the tab chosen come on the next turns of the
        // event loop; a turn without any ends them. A paint that asks for the next never does.
        PaintCounter settling(view.get());
        int turns = 0;
        // Ends on the first turn that adds no paint, capped at 200 turns: with totals 0, 3, 5, 5
        // after successive turns, the loop stops with turns at 3.
        for (int before = -1; before != settling.total() && turns < 200; ++turns) {
            before = settling.total();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        // Reaching 200 means every turn brought another paint.
        EXPECT_LT(turns, 200) << "still painting: " << settling.describe();

        // A fresh counter, so only paints after the settling count during the second of waiting.
        PaintCounter idle(view.get());
        QTest::qWait(1000);
        EXPECT_EQ(idle.total(), 0) << idle.describe();
    }
}

TEST_F(SettingsViewTest, TheProgramIsRegularWhileTheWindowIsOpen)
{
    auto view = openSettings();
    // The fixture starts the fake application as an accessory; an open settings window makes it
    // regular and activates it at least once, and closing it returns to accessory.
    EXPECT_EQ(WindowManager::shared().openWindows().value(SceneID::settings), view.get());
    EXPECT_EQ(desktop->application().activationPolicy(), platform::Application::ActivationPolicy::regular);
    EXPECT_GE(desktop->application().activateCount(), 1);
    view->close();
    EXPECT_FALSE(WindowManager::shared().openWindows().contains(SceneID::settings));
    EXPECT_EQ(desktop->application().activationPolicy(), platform::Application::ActivationPolicy::accessory);
    // Shown again, it is entered again.
    view->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop->application().activationPolicy(), platform::Application::ActivationPolicy::regular);
}

TEST_F(SettingsViewTest, TheMenusAboutItemOpensTheWindowOnAboutAndStoresIt)
{
    std::unique_ptr<SettingsView> view;
    int opened = 0;
    SystemMenu::Actions actions;
    actions.activate = [] {};
    // Opens a window on the first call and afterwards asks the open one for showStoredTab.
    actions.openSettings = [&] {
        ++opened;
        if (view) {
            view->showStoredTab();
        } else {
            view = openSettings();
        }
    };
    SystemMenu menu(actions, SystemMenu::State{}, false);
    // Account is stored beforehand, so the window opening on about and the key becoming 2 show the
    // item chose the tab, not the stored value.
    UserDefaults::standard().setValue(selectedSettingsTabKey, 1);
    QAction* about = nullptr;
    // Found by its visible text; no match leaves it null and fails the assertion below.
    for (QAction* action : menu.menu()->actions()) {
        if (action->text() == QLatin1String("About Quorbel"))
            about = action;
    }
    ASSERT_NE(about, nullptr);
    about->trigger();
    QCoreApplication::processEvents(); // the window opens once the menu has closed
    // Exactly one call of the action per trigger.
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(view->selectedSettingsTab(), SettingsView::Tabs::about);
    EXPECT_TRUE(view->aboutPage()->isVisible());
    EXPECT_EQ(UserDefaults::standard().integer(selectedSettingsTabKey), 2);

    // Also when the window is already open on another tab.
    view->setSelectedSettingsTab(SettingsView::Tabs::general);
    // This time the window exists, so the action goes through showStoredTab.
    about->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->selectedSettingsTab(), SettingsView::Tabs::about);
}
