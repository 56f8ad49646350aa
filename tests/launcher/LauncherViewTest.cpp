#include "support/Eventually.h"
#include "LauncherTestSupport.h"

#include "launcher/ActionBar.h"
#include "launcher/EmptyInstructionView.h"
#include "launcher/LauncherNavigationView.h"
#include "launcher/NavigationStateManager.h"
#include "llm/CommandStreamChatSession.h"
#include "llm/ScriptedChatClient.h"
#include "result/ResultView.h"
#include "support/QtPrinters.h"
#include "toolbar/FlexibleListView.h"
#include "toolbar/PopoverWindow.h"
#include "toolbar/PopupView.h"
#include "toolbar/SubMenuPopupView.h"
#include "ui/ActionButton.h"
#include "windows/FloatingPanel.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace launchertest;
namespace kc = platform::keycode;

namespace {

class HomePage : public HomePageFixture {};

QStringList listedTitles(const LauncherView& view)
{
    return titles(view.menus());
}

} // namespace

TEST_F(HomePage, ShowsTheMenusHighlightsTheFirstAndWatchesTheKeys)
{
    LauncherView& home = open();
    EXPECT_EQ(listedTitles(home), (QStringList{"Improve writing", "Fix spelling", "Change tone", "Explain", "Summarize",
                                               "Translate", "Explain code", "Generate code"}));
    EXPECT_EQ(selectedTitle(), "Improve writing");
    EXPECT_TRUE(home.isListShown());
    EXPECT_FALSE(home.emptyInstructionView()->isVisible());
    EXPECT_TRUE(home.hasViewEventMonitor());
    EXPECT_TRUE(home.hasListEventMonitor());
    // The page's two monitors and the action bar's.
    EXPECT_EQ(desktop->eventMonitors().localMonitorCount(), 3);
    ASSERT_EQ(home.groupTitles().size(), 3);
    EXPECT_EQ(home.groupTitles()[1]->text(), "Understand");

    // The highlighted row shows its hints; the others none.
    LauncherMenuRow* first = home.rowFor(menuTitled("Improve writing"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isSelected());
    ASSERT_NE(first->runHint(), nullptr);
    EXPECT_EQ(first->runWithConfigHint(), nullptr);
    EXPECT_EQ(home.rowFor(menuTitled("Fix spelling"))->runHint(), nullptr);

    // The search field has the focus a moment after the page shows.
    view->activateWindow();
    EXPECT_EVENTUALLY(home.isSearchBarFocused());
    EXPECT_TRUE(home.searchBar()->lineEdit()->hasFocus());
}

TEST_F(HomePage, HintsFollowTheEntrysParameters)
{
    LauncherView& home = open();
    struct Case {
        const char* title;
        bool run;
        bool runWithConfig;
    };
    // Summarize: optional parameter. Change tone: its only parameter is the required
    // sub-menu one. Translate: required and optional parameters.
    const Case cases[] = {{"Explain", true, false},
                          {"Summarize", true, true},
                          {"Change tone", false, false},
                          {"Translate", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        home.setSelectedItem(menuTitled(c.title));
        LauncherMenuRow* row = home.rowFor(menuTitled(c.title));
        EXPECT_EQ(row->runHint() != nullptr, c.run);
        EXPECT_EQ(row->runWithConfigHint() != nullptr, c.runWithConfig);
        if (row->runWithConfigHint()) {
            EXPECT_EQ(row->runWithConfigHint()->keyCaps().size(), 2);
            EXPECT_EQ(row->runWithConfigHint()->keyCaps()[0]->key().value, "Ctrl");
        }
    }
    // The chevron keeps its place on a row without choices.
    LauncherMenuRow* plain = home.rowFor(menuTitled("Explain"));
    EXPECT_EQ(plain->chevronOpacity(), 0.0);
    EXPECT_EQ(plain->chevron()->width(), 12);
    EXPECT_EQ(home.rowFor(menuTitled("Change tone"))->chevronOpacity(), 1.0);
}

TEST_F(HomePage, TypingKeepsTheHighlightValidAndFallsBackToTheHint)
{
    LauncherView& home = open();
    home.setSelectedItem(menuTitled("Explain code"));
    type("e");
    EXPECT_EQ(home.menus().size(), 8); // every group title holds an "e"
    type("x");
    EXPECT_EQ(listedTitles(home), (QStringList{"Explain", "Explain code"}));
    EXPECT_EQ(selectedTitle(), "Explain code"); // still listed: kept

    // Nothing left: the hint in place of the list, the list's monitor gone, the page's kept.
    type("q");
    EXPECT_TRUE(home.menus().isEmpty());
    EXPECT_TRUE(home.emptyInstructionView()->isVisible());
    EXPECT_FALSE(home.listView()->isVisible());
    EXPECT_FALSE(home.hasListEventMonitor());
    EXPECT_TRUE(home.hasViewEventMonitor());
    EXPECT_FALSE(home.selectedItem().has_value());

    // Items come back: the list, its monitor and a highlight on the first item.
    QTest::keyClick(home.searchBar()->lineEdit(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(listedTitles(home), (QStringList{"Explain", "Explain code"}));
    EXPECT_TRUE(home.hasListEventMonitor());
    EXPECT_EQ(selectedTitle(), "Explain");

    // Typing that drops the highlighted item moves the highlight to the first one left.
    home.searchBar()->clearButton()->click();
    settle();
    home.setSelectedItem(menuTitled("Summarize"));
    type("ed");
    EXPECT_EQ(listedTitles(home),
              (QStringList{"Improve writing", "Fix spelling", "Change tone", "Explain code", "Generate code"}));
    EXPECT_EQ(selectedTitle(), "Improve writing");
    EXPECT_FALSE(home.searchBar()->clearButton()->isHidden());
    home.searchBar()->clearButton()->click();
    settle();
    EXPECT_TRUE(home.searchBar()->clearButton()->isHidden());
    EXPECT_EQ(home.menus().size(), 8);
}

TEST_F(HomePage, TheClassificationNarrowsTheListWhenItArrives)
{
    LauncherView& home = open();
    const ContextItemPtr clip = textItem(ContextType::clipboard, "int main() {}");
    home.setSelectedContext(clip);
    settle();
    EXPECT_EQ(home.menus().size(), 8);
    clip->setAnalysisResult(ContextDataAnalysisResult{ContextDataType::code, false});
    settle();
    EXPECT_EQ(listedTitles(home), (QStringList{"Explain", "Explain code"}));
    // A remote refresh alone does not change the list; the next filter run shows it.
    installMenus({standardMenus().first()});
    EXPECT_EQ(listedTitles(home), (QStringList{"Explain", "Explain code"}));
}

TEST_F(HomePage, ArrowsWalkAcrossGroupsAndStopAtTheEnds)
{
    LauncherView& home = open();
    QStringList walked{selectedTitle()};
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(press(kc::downArrow).has_value()); // swallowed
        walked << selectedTitle();
    }
    EXPECT_EQ(walked, (QStringList{"Improve writing", "Fix spelling", "Change tone", "Explain", "Summarize", "Translate",
                                   "Explain code", "Generate code", "Generate code", "Generate code"}));
    // The last row was scrolled into view.
    EXPECT_TRUE(home.isItemVisible(menuTitled("Generate code")));
    EXPECT_TRUE(home.isKeyboardNavigating());

    // While the arrows are in use, hover does not take the highlight; shortly after it does.
    home.onItemHover(true, menuTitled("Explain"));
    EXPECT_EQ(selectedTitle(), "Generate code");
    EXPECT_EVENTUALLY(!home.isKeyboardNavigating());
    home.onItemHover(true, menuTitled("Explain"));
    EXPECT_EQ(selectedTitle(), "Explain");

    for (int i = 0; i < 5; ++i)
        press(kc::upArrow);
    EXPECT_EQ(selectedTitle(), "Improve writing");
    // Back on the first row: its group's title shows above it.
    EXPECT_EQ(home.listView()->verticalScrollBar()->value(), 0);

    // With nothing highlighted, Up takes the last item and Down the first.
    home.setSelectedItem(std::nullopt);
    press(kc::upArrow);
    EXPECT_EQ(selectedTitle(), "Generate code");
    home.setSelectedItem(std::nullopt);
    press(kc::downArrow);
    EXPECT_EQ(selectedTitle(), "Improve writing");

    // Left and Right without a pop-up, and letters, go on to the search field.
    EXPECT_TRUE(press(kc::leftArrow).has_value());
    EXPECT_TRUE(press(kc::rightArrow).has_value());
    EXPECT_TRUE(press(kc::a).has_value());
    // Alt+arrows belong to the context strip.
    home.setSelectedItem(menuTitled("Change tone"));
    EXPECT_TRUE(press(kc::downArrow, platform::modifier::option).has_value());
    EXPECT_TRUE(press(kc::rightArrow, platform::modifier::option).has_value());
    EXPECT_EQ(selectedTitle(), "Change tone");
    EXPECT_FALSE(home.isShowingSubMenu());
}

TEST_F(HomePage, RowsWhollyInsideTheListAreVisible)
{
    LauncherView& home = open();
    const LauncherMenu first = menuTitled("Improve writing");
    EXPECT_TRUE(home.isItemVisible(first));
    const LauncherMenu last = menuTitled("Generate code");
    EXPECT_FALSE(home.isItemVisible(last));
    // Scrolled so the first row is cut by the top edge.
    LauncherMenuRow* row = home.rowFor(first);
    home.listView()->verticalScrollBar()->setValue(row->y() + 5);
    settle();
    EXPECT_FALSE(home.isItemVisible(first));
    home.listView()->verticalScrollBar()->setValue(0);
    settle();
    EXPECT_TRUE(home.isItemVisible(first));
}

TEST_F(HomePage, SubMenuOpensAfterTheDelayOrWithRightAndClosesWithLeft)
{
    LauncherView& home = open();
    home.setSelectedItem(menuTitled("Change tone"));
    EXPECT_TRUE(home.isSubMenuPending());
    EXPECT_FALSE(home.isShowingSubMenu());
    // The pointer only crossed the row: no pop-up.
    home.onItemHover(false, menuTitled("Change tone"));
    EXPECT_EVENTUALLY(!home.isSubMenuPending());
    EXPECT_FALSE(home.isShowingSubMenu());

    home.setSelectedItem(menuTitled("Fix spelling"));
    home.setSelectedItem(menuTitled("Change tone"));
    EXPECT_EVENTUALLY(home.isShowingSubMenu());
    LauncherMenuRow* row = home.rowFor(menuTitled("Change tone"));
    ASSERT_NE(row->subMenuPopup(), nullptr);
    EXPECT_TRUE(row->subMenuPopup()->isShowingPopover());
    // Opened by the delay, it leaves the arrows to the Home list.
    EXPECT_FALSE(home.handleKeyEventsBySubmenu());
    press(kc::downArrow);
    EXPECT_EQ(selectedTitle(), "Explain");
    EXPECT_FALSE(home.isShowingSubMenu()); // a row without choices closes it at once

    // Right opens it at once and hands it the arrows; Left closes it.
    home.setSelectedItem(menuTitled("Translate"));
    EXPECT_FALSE(press(kc::rightArrow).has_value());
    EXPECT_TRUE(home.isShowingSubMenu());
    EXPECT_TRUE(home.handleKeyEventsBySubmenu());
    SubMenuPopupView* popup = home.rowFor(menuTitled("Translate"))->subMenuPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->popoverSize().width(), 200);
    EXPECT_TRUE(press(kc::downArrow).has_value()); // the pop-up's list moves
    EXPECT_EQ(selectedTitle(), "Translate");
    EXPECT_TRUE(press(kc::returnKey).has_value()); // and takes Return
    EXPECT_TRUE(pages.isEmpty());
    EXPECT_FALSE(press(kc::leftArrow).has_value());
    EXPECT_FALSE(home.isShowingSubMenu());
    EXPECT_FALSE(home.handleKeyEventsBySubmenu());

    // Opened with Right and closed with Left or Esc before the delay is over, it stays closed.
    for (const quint16 closing : {kc::leftArrow, kc::escape}) {
        home.setSelectedItem(menuTitled("Fix spelling"));
        home.setSelectedItem(menuTitled("Change tone"));
        press(kc::rightArrow);
        ASSERT_TRUE(home.isShowingSubMenu());
        press(closing);
        ASSERT_FALSE(home.isShowingSubMenu());
        EXPECT_FALSE(home.isSubMenuPending()) << "closed with " << closing;
        eventually::runFor(LauncherView::subMenuDelayMs + 100);
        EXPECT_FALSE(home.isShowingSubMenu()) << "closed with " << closing;
    }
}

TEST_F(HomePage, EscClosesClearsAndHidesOneStepPerPress)
{
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    launcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher.floatingPanel(), eventually::patienceMs));
    settle();
    // The offscreen platform hands activation to every window it shows, pop-ups included,
    // which would hide the panel; on a desktop the pop-ups never take it.
    launcher.floatingPanel()->setIsPinned(Binding<bool>::constant(true));
    LauncherView& home = *launcher.view()->launcherView();
    home.setSelectedContext(nullptr);
    QTest::keyClicks(home.searchBar()->lineEdit(), "e");
    settle();
    ASSERT_EQ(home.menus().size(), 8);
    home.setSelectedItem(home.menus().at(2)); // Change tone
    press(kc::rightArrow);
    ASSERT_TRUE(launcher.isPresent());
    ASSERT_TRUE(home.actionBar()->hasEventMonitor());
    press(kc::tab);
    ASSERT_TRUE(home.isShowingSubMenu());
    ASSERT_TRUE(home.isShowingModelsPopover());
    ASSERT_EQ(home.searchText(), "e");
    EXPECT_TRUE(home.actionBar()->modelSelector()->isShowingPopover());

    EXPECT_FALSE(press(kc::escape).has_value());
    EXPECT_FALSE(home.isShowingSubMenu());
    EXPECT_TRUE(home.isShowingModelsPopover());
    press(kc::escape);
    EXPECT_FALSE(home.isShowingModelsPopover());
    EXPECT_FALSE(home.actionBar()->modelSelector()->isShowingPopover());
    EXPECT_EQ(home.searchText(), "e");
    press(kc::escape);
    EXPECT_EQ(home.searchText(), "");
    EXPECT_EQ(home.searchBar()->lineEdit()->text(), "");
    EXPECT_TRUE(launcher.isPresent());
    launcher.floatingPanel()->setIsPinned(Binding<bool>::constant(false));
    press(kc::escape);
    EXPECT_FALSE(launcher.isPresent());
    EXPECT_FALSE(launcher.floatingPanel()->isVisible());
    // Hidden, the page takes no keys: Return typed elsewhere runs nothing.
    EXPECT_EQ(desktop->eventMonitors().localMonitorCount(), 0);
}

namespace {

// The pop-up windows of the program on screen.
int shownPopUps()
{
    int shown = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<PopoverWindow*>(window) && window->isVisible())
            ++shown;
    }
    return shown;
}

} // namespace

// Hiding the launcher cancels a sub-menu still waiting for its delay (Esc pressed right after
// the row was highlighted) and takes every pop-up of the launcher with it: the sub-menu, the
// action bar's model list, the Result page's model list. None comes back on its own later.
TEST_F(HomePage, HidingTheLauncherCancelsThePendingSubMenuAndClosesItsPopUps)
{
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    launcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher.floatingPanel()));
    settle();
    // The offscreen platform hands activation to every window it shows, pop-ups included,
    // which would hide the panel; on a desktop the pop-ups never take it.
    launcher.floatingPanel()->setIsPinned(Binding<bool>::constant(true));
    LauncherView& home = *launcher.view()->launcherView();
    home.setSelectedContext(nullptr);
    settle();
    const auto item = [&home](const QString& title) {
        for (const LauncherMenu& menu : home.menus()) {
            if (menu.title == title)
                return menu;
        }
        ADD_FAILURE() << "no listed menu " << title.toStdString();
        return LauncherMenu{};
    };

    // Esc within the delay of a highlighted row with a sub-menu.
    home.setSelectedItem(item(QStringLiteral("Change tone")));
    ASSERT_TRUE(home.isSubMenuPending());
    press(kc::escape);
    ASSERT_FALSE(launcher.isPresent());
    EXPECT_FALSE(home.isSubMenuPending()) << "the sub-menu's opening outlived the launcher";
    QTest::qWait(LauncherView::subMenuDelayMs + 200);
    EXPECT_FALSE(home.isShowingSubMenu());
    EXPECT_EQ(shownPopUps(), 0) << "a sub-menu opened without its launcher";

    // Open pop-ups go with the launcher: the sub-menu and the model list.
    launcher.show();
    settle();
    home.setSelectedItem(item(QStringLiteral("Translate")));
    press(kc::rightArrow);
    press(kc::tab);
    ASSERT_TRUE(home.isShowingSubMenu());
    ASSERT_TRUE(home.isShowingModelsPopover());
    ASSERT_EQ(shownPopUps(), 2);
    launcher.floatingPanel()->orderOut();
    settle();
    EXPECT_EQ(shownPopUps(), 0);
    EXPECT_FALSE(home.isShowingSubMenu());
    EXPECT_FALSE(home.isShowingModelsPopover());
    EXPECT_FALSE(home.actionBar()->modelSelector()->isShowingPopover());

    // The Result page's model list, with the page kept for the next showing.
    PromptTemplate explain;
    explain.id = QStringLiteral("explain");
    explain.instruction = QStringLiteral("Explain:");
    launcher.open(Command::make(QStringLiteral("Explain"), explain,
                                {.data = QStringLiteral("text"), .chosenModel = AIModels::shared().defaultModel()}));
    settle();
    auto* result = qobject_cast<ResultView*>(launcher.view()->currentView());
    ASSERT_NE(result, nullptr);
    result->chat()->setClientFactory(ScriptedChatClient::factory(std::make_shared<ScriptedChatClient::Log>()));
    result->modelSelector()->setShowingPopover(true);
    ASSERT_EQ(shownPopUps(), 1);
    launcher.setKeepsCurrentPage(true);
    launcher.floatingPanel()->orderOut();
    settle();
    EXPECT_EQ(shownPopUps(), 0);
    EXPECT_FALSE(result->modelSelector()->isShowingPopover());
}

namespace {

// Every group title and row of the list with its place in the list's content.
QStringList listPlaces(const LauncherView& home)
{
    const QWidget* content = home.listView()->widget();
    const auto place = [content](const QString& name, const QWidget* widget) {
        const QPoint at = widget->mapTo(content, QPoint());
        return QStringLiteral("%1 at %2,%3 %4x%5")
            .arg(name)
            .arg(at.x())
            .arg(at.y())
            .arg(widget->width())
            .arg(widget->height());
    };
    QStringList places{QStringLiteral("content %1x%2").arg(content->width()).arg(content->height())};
    for (const QLabel* title : home.groupTitles())
        places << place(QStringLiteral("group ") + title->text(), title);
    for (const LauncherMenuRow* row : home.rows())
        places << place(row->menu().title, row);
    return places;
}

} // namespace

namespace {

// The standard entries and a group of six more: a list taller than the page shows.
class LongHomePage : public HomePageFixture {
protected:
    QList<MenuEntry> menus() const override
    {
        QList<MenuEntry> entries = standardMenus();
        for (int i = 0; i < 6; ++i)
            entries.append({uuid(20 + i), "Write", 4, QStringLiteral("Draft %1").arg(i + 1), i + 1, "plain", {"text"}});
        return entries;
    }
};

} // namespace

// A run from a filtered list and Back: the whole list returns laid out as when it was first
// built, each row at its full height below the one before, without a keystroke to set it right;
// also when the list changed while the Result page covered it (the classification of the
// chosen text arrived meanwhile).
TEST_F(LongHomePage, TheListComesBackWholeAfterARunAndBack)
{
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    launcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher.floatingPanel(), eventually::patienceMs));
    LauncherNavigationView& navigation = *launcher.view();
    LauncherView& home = *navigation.launcherView();
    const auto log = std::make_shared<ScriptedChatClient::Log>();
    const ContextDataAnalysisResult code{ContextDataType::code, true};
    struct Case {
        const char* name;
        QString search;
        // The classification of the chosen text while the Result page is up; none: known before.
        std::optional<ContextDataAnalysisResult> arrives;
        QStringList listed;
    };
    const QStringList drafts{"Draft 1", "Draft 2", "Draft 3", "Draft 4", "Draft 5", "Draft 6"};
    const QStringList forText = QStringList{"Improve writing", "Fix spelling", "Change tone", "Explain", "Summarize",
                                            "Translate", "Generate code"}
        + drafts;
    const QList<Case> cases = {
        {"one row left", QStringLiteral("summ"), std::nullopt, forText},
        {"two groups left", QStringLiteral("ex"), std::nullopt, forText},
        {"nothing typed", QString(), std::nullopt, forText},
        {"the list narrows to code meanwhile", QStringLiteral("summ"), code, {"Explain", "Explain code", "Generate code"}},
        {"the list narrows to plain text meanwhile", QStringLiteral("ex"),
         ContextDataAnalysisResult{ContextDataType::text, false},
         QStringList{"Improve writing", "Fix spelling", "Change tone", "Explain", "Summarize", "Translate"} + drafts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContextItemPtr text =
            textItem(ContextType::selectedText, QStringLiteral("the selected text"),
                     c.arrives ? std::nullopt : std::optional<ContextDataAnalysisResult>(ContextDataAnalysisResult{ContextDataType::text, true}));
        home.setSelectedContext(text);
        settle();
        QTest::keyClicks(home.searchBar()->lineEdit(), c.search);
        settle();
        ASSERT_FALSE(home.menus().isEmpty());
        EXPECT_FALSE(press(kc::returnKey).has_value());
        auto* result = qobject_cast<ResultView*>(navigation.currentView());
        ASSERT_NE(result, nullptr);
        result->chat()->setClientFactory(ScriptedChatClient::factory(log));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !navigation.isTransitionRunning(); }, eventually::patienceMs));
        EXPECT_EQ(home.searchText(), QString());
        if (c.arrives) {
            text->setAnalysisResult(c.arrives);
            settle();
        }

        // As the page comes back (its picture slides in), and once it is back.
        result->backButton()->click();
        ASSERT_EQ(navigation.currentView(), &home);
        const QStringList comingBack = listPlaces(home);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !navigation.isTransitionRunning(); }, eventually::patienceMs));
        settle();
        EXPECT_EQ(titles(home.menus()), c.listed);
        const QStringList shown = listPlaces(home);
        // The same list built afresh, on a page that stays in view.
        home.setSearchText(QStringLiteral("x"));
        home.setSearchText(QString());
        settle();
        EXPECT_EQ(comingBack, listPlaces(home));
        EXPECT_EQ(shown, listPlaces(home));
        for (const LauncherMenuRow* row : home.rows())
            EXPECT_EQ(row->height(), LauncherMenuRow::rowHeight) << row->menu().title.toStdString();
    }
}

TEST_F(HomePage, TabOpensAndClosesTheModelSelectorAndOtherKeysPass)
{
    LauncherView& home = open();
    ActionBar* bar = home.actionBar();
    EXPECT_TRUE(bar->hasEventMonitor());
    EXPECT_FALSE(press(kc::tab).has_value());
    EXPECT_TRUE(home.isShowingModelsPopover());
    EXPECT_TRUE(home.isShowingModelsPopoverDelayedValue());
    EXPECT_TRUE(bar->modelSelector()->isShowingPopover());
    // The arrows and Return belong to the model list while it is open.
    EXPECT_TRUE(press(kc::downArrow).has_value());
    EXPECT_TRUE(press(kc::returnKey).has_value());
    EXPECT_EQ(selectedTitle(), "Improve writing");
    EXPECT_TRUE(pages.isEmpty());

    // A click on a row while the list is open only closes it.
    QTest::mouseClick(home.rowFor(menuTitled("Improve writing")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(home.isShowingModelsPopover());
    EXPECT_TRUE(pages.isEmpty());
    EXPECT_EVENTUALLY(!home.isShowingModelsPopoverDelayedValue());

    // The Tab hint toggles like the key.
    bar->tabHint()->click();
    EXPECT_TRUE(home.isShowingModelsPopover());
    bar->tabHint()->click();
    EXPECT_FALSE(home.isShowingModelsPopover());
    EXPECT_TRUE(press(kc::d).has_value());
    EXPECT_EQ(bar->tabHint()->toolTip(), "Press TAB to open AI model selection window");
    EXPECT_EQ(bar->modelSelector()->width(), ActionBar::selectorWidth);
}

// A hint's help names the keys its caps show, by the names of this keyboard: Alt, not the
// Option or Command of another one.
TEST_F(HomePage, TheActionBarsHintsNameTheKeysTheirCapsShow)
{
    ActionBar* bar = open().actionBar();
    for (ActionButton* hint : {bar->tabHint(), bar->navigateHint(), bar->contextsHint()}) {
        const QString help = hint->toolTip();
        SCOPED_TRACE(help.toStdString());
        ASSERT_FALSE(help.isEmpty());
        for (const char* foreign : {"option", "command", "cmd", "\u2325", "\u2318"})
            EXPECT_FALSE(help.contains(QString::fromUtf8(foreign), Qt::CaseInsensitive)) << foreign;
        for (const KeyType& key : hint->options().keys) {
            const bool named = key.kind == KeyType::Kind::text && key.value.front().isLetter();
            if (named) {
                EXPECT_TRUE(help.contains(key.value)) << key.value.toStdString();
            }
        }
    }
    EXPECT_EQ(bar->contextsHint()->toolTip(), "Use Alt + arrow keys or number keys to change active context");
}

TEST_F(HomePage, ChoosingAModelMakesItTheDefaultForTheNextCommand)
{
    LauncherView& home = open();
    const QList<AIModel>& models = AIModels::shared().models();
    ASSERT_GE(models.size(), 2);
    const AIModel before = home.defaultModel().value();
    press(kc::tab);
    PopupView* selector = home.actionBar()->modelSelector();
    ASSERT_NE(selector->list(), nullptr);
    // Confirm a model other than the current default.
    std::optional<ListItem> pick;
    for (const ListItem& item : selector->list()->flatItems()) {
        if (item.as<AIModel>() != before) {
            pick = item;
            break;
        }
    }
    ASSERT_TRUE(pick.has_value());
    QTest::mouseClick(selector->list()->rowFor(pick->id), Qt::LeftButton);
    settle();
    const AIModel chosen = pick->as<AIModel>();
    EXPECT_FALSE(home.isShowingModelsPopover());
    EXPECT_EQ(selector->title(), chosen.name);
    const SettingsData stored = Setting::shared().preferences();
    EXPECT_EQ(stored.general.userDefaultModel(), chosen);
    EXPECT_EQ(stored.general.userDefaultModelName, chosen.model);

    EXPECT_EVENTUALLY(!home.isShowingModelsPopoverDelayedValue());
    press(kc::returnKey);
    ASSERT_NE(lastCommand(), nullptr);
    EXPECT_EQ(lastCommand()->chosenModel, chosen);

    // Writing none keeps the current model (and still writes).
    home.setDefaultModel(std::nullopt);
    EXPECT_EQ(Setting::shared().preferences().general.userDefaultModel(), chosen);
}

// The selector lists the model list as it is now: a sign-in or the hourly refresh brings a
// new list, shown the next time the selector opens and in an open selector at once.
TEST_F(HomePage, TheModelSelectorFollowsARefreshedModelList)
{
    LauncherView& home = open();
    PopupView* selector = home.actionBar()->modelSelector();
    const QString cache = QDir(RemoteDataBase::dataDirectory()).filePath(QStringLiteral("ai_models.json"));
    struct RemoveCache {
        QString path;
        ~RemoveCache()
        {
            QFile::remove(path);
            AIModels::resetSharedForTesting();
        }
    } removeCache{cache};
    auto refresh = [](const QList<AIModel>& models) {
        QJsonArray array;
        for (const AIModel& model : models)
            array.append(model.toJson());
        writeJson(QStringLiteral("ai_models"), array);
        AIModels::shared().reload();
        settle();
    };
    auto listed = [selector] {
        QStringList names;
        for (const ListItem& item : selector->list()->flatItems())
            names << item.as<AIModel>().model;
        return names;
    };
    const AIModel first = AIModels::shared().models().first();
    const AIModel fresh{QStringLiteral("OpenAI"), QStringLiteral("GPT-5"), QStringLiteral("gpt-5-mini"),
                        QStringLiteral("GPT-5 mini"), QString(), QStringLiteral("basic")};
    refresh({first, fresh});
    press(kc::tab);
    ASSERT_NE(selector->list(), nullptr);
    EXPECT_EQ(listed(), (QStringList{first.model, fresh.model}));

    const AIModel other{QStringLiteral("Anthropic"), QStringLiteral("Claude"), QStringLiteral("claude-next"),
                        QStringLiteral("Claude Next"), QString(), QStringLiteral("basic")};
    refresh({fresh, other});
    ASSERT_NE(selector->list(), nullptr);
    EXPECT_EQ(listed(), (QStringList{fresh.model, other.model}));
}

TEST_F(HomePage, PageChangesClearTheSearchAndMoveTheMonitors)
{
    LauncherView& home = open();
    NavigationStateManager& nav = LauncherPanelManager::shared().naviState();
    type("ex");
    holdCommand(true);
    ASSERT_TRUE(home.isCommandKeyPressed());
    nav.navigate(Page(Page::ID::Result));
    settle();
    EXPECT_EQ(home.searchText(), "");
    EXPECT_FALSE(home.isCommandKeyPressed());
    EXPECT_FALSE(home.hasViewEventMonitor());
    EXPECT_FALSE(home.hasListEventMonitor());
    EXPECT_EQ(home.menus().size(), 8);

    home.searchBar()->lineEdit()->clearFocus();
    EXPECT_FALSE(home.searchBar()->lineEdit()->hasFocus());
    nav.popToRoot();
    settle();
    EXPECT_TRUE(home.hasViewEventMonitor());
    EXPECT_TRUE(home.hasListEventMonitor());
    // Installing again never doubles a monitor.
    EXPECT_EQ(desktop->eventMonitors().localMonitorCount(), 3);
    view->activateWindow();
    EXPECT_EVENTUALLY(home.searchBar()->lineEdit()->hasFocus());
}

namespace {

class EmptyHomePage : public HomePageFixture {
protected:
    QList<MenuEntry> menus() const override { return {}; }
};

} // namespace

TEST_F(EmptyHomePage, ShowsTheHintWithoutAListMonitor)
{
    LauncherView& home = open();
    EXPECT_TRUE(home.emptyInstructionView()->isVisible());
    EXPECT_EQ(home.emptyInstructionView()->hint()->text(), "To run input instruction");
    EXPECT_FALSE(home.selectedItem().has_value());
    EXPECT_FALSE(home.hasListEventMonitor());
    EXPECT_TRUE(home.hasViewEventMonitor());
}
