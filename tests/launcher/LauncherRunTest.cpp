/*
 * Drives the launcher home page from HomePageFixture: it selects a context and an entry, then runs
 * it by Return, Ctrl+Return, a click, a badge or Ctrl+digit. Each case is judged by what pages
 * gains: a Result page whose command lastCommand() returns, a parameter form whose title
 * lastConfigTitle() returns, or nothing at all. The tests call holding the command modifier Ctrl;
 * while it is held, numbered badges cover the wholly visible rows. ManyRows swaps in thirteen
 * entries to test badges past nine and an id that is not a UUID.
 */
#include "support/Eventually.h"
#include "LauncherTestSupport.h"

#include "toolbar/SubMenuPopupView.h"
#include "settings/AppSettings.h"
#include "toolbar/FlexibleListView.h"
#include "ui/ActionButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace launchertest;
namespace kc = platform::keycode;

namespace {

// Uses the fixture's own menus unchanged.
class RunningMenus : public HomePageFixture {};

} // namespace

// An entry runs directly when it has no parameters or only optional ones, and opens its form when
// a parameter is required. Ctrl+Return and Ctrl-click ask for the form and do nothing when there
// is none. Under the placeholder context a runnable entry goes to its form instead of running.
TEST_F(RunningMenus, ReturnClickAndCtrlReturnByParameters)
{
    LauncherView& home = open();
    const ContextItemPtr text = textItem(ContextType::selectedText, QStringLiteral("Some text"));
    home.setSelectedContext(text);
    settle();
    struct Case {
        const char* name;
        ContextItemPtr context;
        const char* title;
        // How the case triggers the entry, and what it expects to appear in pages.
        enum Trigger { returnKey, ctrlReturn, click, badge } trigger;
        enum Outcome { result, config, nothing } outcome;
    };
    const ContextItemPtr none = ContextItem::none();
    const Case cases[] = {
        {"Return runs a plain entry", text, "Explain", Case::returnKey, Case::result},
        {"Return runs an entry whose parameters are optional", text, "Summarize", Case::returnKey, Case::result},
        {"Return opens the form of an entry with required parameters", text, "Translate", Case::returnKey, Case::config},
        {"Ctrl+Return opens the form of an entry with optional parameters", text, "Summarize", Case::ctrlReturn,
         Case::config},
        {"Ctrl+Return on an entry without parameters does nothing", text, "Explain", Case::ctrlReturn, Case::nothing},
        {"a required sub-menu parameter alone leaves nothing to run from the row", text, "Change tone",
         Case::returnKey, Case::nothing},
        {"a click runs", text, "Fix spelling", Case::click, Case::result},
        {"a Ctrl-click opens the form when there is one", text, "Summarize", Case::click, Case::config},
        {"a badge opens the form of an entry with required and configurable parameters", text, "Translate",
         Case::badge, Case::config},
        {"the placeholder context sends a runnable entry to its form", none, "Summarize", Case::returnKey,
         Case::config},
        {"the placeholder context and no form: nothing", none, "Explain", Case::returnKey, Case::nothing},
        {"a badge under the placeholder context does nothing without a form", none, "Explain", Case::badge,
         Case::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so that each check counts only what this case opened.
        pages.clear();
        home.setSelectedContext(c.context);
        settle();
        const LauncherMenu menu = menuTitled(c.title);
        home.setSelectedItem(menu);
        switch (c.trigger) {
        case Case::returnKey:
            // No value back means the page took the key; a digit typed without Ctrl later comes
            // back with a value.
            EXPECT_FALSE(press(kc::returnKey).has_value());
            break;
        case Case::ctrlReturn:
            // The modifier is held as a flags change before the press and released after it, so
            // the page sees it the way it would at a keyboard.
            holdCommand(true);
            press(kc::returnKey, platform::modifier::command);
            holdCommand(false);
            break;
        case Case::click:
            // An expected form means this case is a Ctrl-click; releasing afterwards also covers
            // the plain click.
            if (c.outcome == Case::config)
                holdCommand(true);
            QTest::mouseClick(home.rowFor(menu), Qt::LeftButton);
            settle();
            holdCommand(false);
            break;
        case Case::badge:
            // Runs the entry the same way a click on its badge does.
            home.runShortcutItem(menu);
            break;
        }
        if (c.outcome == Case::nothing) {
            EXPECT_TRUE(pages.isEmpty());
        } else if (c.outcome == Case::config) {
            ASSERT_EQ(pages.size(), 1);
            EXPECT_EQ(lastConfigTitle(), c.title);
        } else {
            ASSERT_EQ(pages.size(), 1);
            const CommandPtr command = lastCommand();
            ASSERT_NE(command, nullptr);
            EXPECT_EQ(command->name, c.title);
            EXPECT_EQ(command->promptTemplate.id, menu.templateId);
            // Every result case uses the text context, so the command carries its content with no
            // sub-menu choice and no custom instruction.
            EXPECT_EQ(command->data, c.context->content());
            EXPECT_FALSE(command->selectedSubmenu.has_value());
            EXPECT_FALSE(command->customInstruction.has_value());
            EXPECT_EQ(command->chosenModel, AppSettings().value().userDefaultModel());
        }
    }
    // A click on an entry with a required sub-menu parameter only: nothing at all.
    pages.clear();
    home.setSelectedContext(text);
    // Tapped directly rather than through a row click, so the rule holds without the row's own
    // handling.
    home.handleItemTap(menuTitled("Change tone"));
    EXPECT_TRUE(pages.isEmpty());
}

// Right arrow opens the sub-menu popup. Clicking its "Direct" row runs the entry with that choice,
// its parameter name and the full list of choices. This holds under the placeholder context and
// under none, and afterwards the selection and the popup are gone.
TEST_F(RunningMenus, ASubMenuChoiceRunsDirectlyEvenWithoutAContext)
{
    LauncherView& home = open();
    for (const ContextItemPtr& context : {ContextItem::none(), ContextItemPtr()}) {
        SCOPED_TRACE(context ? "placeholder" : "no context");
        pages.clear();
        home.setSelectedContext(context);
        settle();
        home.setSelectedItem(menuTitled("Change tone"));
        press(kc::rightArrow);
        SubMenuPopupView* popup = home.rowFor(menuTitled("Change tone"))->subMenuPopup();
        ASSERT_NE(popup, nullptr);
        ASSERT_NE(popup->list(), nullptr);
        QWidget* direct = nullptr;
        // The popup's row is found by matching the item title among its flat items and then asking
        // the list for that item's row.
        for (const ListItem& item : popup->list()->flatItems()) {
            if (item.title == QLatin1String("Direct"))
                direct = popup->list()->rowFor(item.id);
        }
        ASSERT_NE(direct, nullptr);
        QTest::mouseClick(direct, Qt::LeftButton);
        settle();
        ASSERT_EQ(pages.size(), 1);
        const CommandPtr command = lastCommand();
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->name, "Change tone");
        EXPECT_EQ(command->selectedSubmenu, "Direct");
        EXPECT_EQ(command->subMenuParamName, "Tone");
        EXPECT_EQ(command->subMenus, (QStringList{"Friendly", "Direct"}));
        // The placeholder gives its empty text; no context gives none.
        EXPECT_EQ(command->data, context ? std::optional<QString>(QString()) : std::nullopt);
        // A run from the sub-menu clears the highlight and closes the popup.
        EXPECT_FALSE(home.selectedItem().has_value());
        EXPECT_FALSE(home.isShowingSubMenu());
    }
}

// Text that matches no menu becomes a free instruction on Return. Clipboard and selected text
// choose their own templates, while a window context or no context falls back to the default
// template.
TEST_F(RunningMenus, FreeInstructionTakesTheContextsTemplateElseTheDefault)
{
    LauncherView& home = open();
    struct Case {
        const char* name;
        ContextItemPtr context;
        QString templateId;
    };
    const Case cases[] = {
        {"clipboard", textItem(ContextType::clipboard, "copied"), "_clipboard"},
        {"selection", textItem(ContextType::selectedText, "selected"), "_selectedText"},
        {"window (no template of its own)", textItem(ContextType::window, "field"),
         PromptTemplate::defaultTemplate().id},
        {"no context", nullptr, PromptTemplate::defaultTemplate().id},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages.clear();
        home.setSelectedContext(c.context);
        home.setSearchText(QStringLiteral("  make it rhyme "));
        settle();
        // Guards that Return reaches the free instruction and not a row that happens to match the
        // text.
        ASSERT_TRUE(home.menus().isEmpty());
        EXPECT_FALSE(press(kc::returnKey).has_value());
        ASSERT_EQ(pages.size(), 1);
        const CommandPtr command = lastCommand();
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->name, "Quorbel");
        EXPECT_EQ(command->promptTemplate.id, c.templateId);
        // The instruction is passed on as typed, its leading and trailing spaces kept.
        EXPECT_EQ(command->customInstruction, "  make it rhyme ");
        EXPECT_EQ(command->data, c.context ? std::optional<QString>(c.context->content()) : std::nullopt);
        EXPECT_EQ(command->chosenModel, AppSettings().value().userDefaultModel());
    }
    // Blank text runs nothing, and Return is still taken.
    pages.clear();
    // Text that is only spaces counts as blank.
    home.setSearchText(QStringLiteral("   "));
    settle();
    ASSERT_TRUE(home.menus().isEmpty());
    EXPECT_FALSE(press(kc::returnKey).has_value());
    EXPECT_TRUE(pages.isEmpty());
}

// Badges number only the rows lying wholly inside the list. Scrolling five pixels past the first
// row's top cuts it, so numbering starts at "Fix spelling" as 1, "Change tone" as 2 and "Explain"
// as 3.
TEST_F(RunningMenus, CtrlShowsNumberedBadgesOnTheWhollyVisibleRows)
{
    LauncherView& home = open();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), eventually::patienceMs));
    holdCommand(true);
    // Scroll so that the first row is cut by the list's top edge.
    LauncherMenuRow* first = home.rowFor(menuTitled("Improve writing"));
    home.listView()->verticalScrollBar()->setValue(first->y() + 5);
    settle();
    EXPECT_FALSE(first->badgeNumber().has_value());
    EXPECT_EQ(first->badgeButton(), nullptr);
    LauncherMenuRow* second = home.rowFor(menuTitled("Fix spelling"));
    ASSERT_EQ(second->badgeNumber(), 1);
    ASSERT_NE(second->badgeButton(), nullptr);
    ASSERT_TRUE(home.shortcutItem(1).has_value());
    EXPECT_EQ(home.shortcutItem(1)->title, "Fix spelling");
    EXPECT_EQ(home.rowFor(menuTitled("Change tone"))->badgeNumber(), 2);
    // The highlighted row keeps its hints beside its badge.
    home.setSelectedItem(menuTitled("Explain"));
    LauncherMenuRow* explain = home.rowFor(menuTitled("Explain"));
    EXPECT_EQ(explain->badgeNumber(), 3);
    EXPECT_NE(explain->runHint(), nullptr);

    // Ctrl+1 runs the first visible row, whatever is highlighted; Ctrl+2 names an entry
    // that runs only through its sub-menu: nothing.
    EXPECT_FALSE(press(kc::digit1, platform::modifier::command).has_value());
    ASSERT_EQ(pages.size(), 1);
    ASSERT_NE(lastCommand(), nullptr);
    EXPECT_EQ(lastCommand()->name, "Fix spelling");
    press(kc::digit2, platform::modifier::command);
    EXPECT_EQ(pages.size(), 1);

    // Shift pressed and released while Ctrl is held keeps the badges.
    desktop->eventMonitors().injectLocalEvent(
        platform::makeFlagsChangedEvent(platform::modifier::command | platform::modifier::shift));
    desktop->eventMonitors().injectLocalEvent(platform::makeFlagsChangedEvent(platform::modifier::command));
    settle();
    EXPECT_TRUE(home.isCommandKeyPressed());
    EXPECT_NE(second->badgeButton(), nullptr);

    // Releasing Ctrl takes every badge away; the highlighted row keeps its hints.
    holdCommand(false);
    EXPECT_EQ(second->badgeButton(), nullptr);
    EXPECT_NE(explain->runHint(), nullptr);
}

// Ctrl+digit runs its row at the key press: a quick tap that lets Ctrl go right after the
// digit, which takes the badges away, has already run it; Shift held changes nothing.
TEST_F(RunningMenus, CtrlDigitRunsAtTheKeyPressAlsoOnAQuickTap)
{
    LauncherView& home = open();
    struct Case {
        const char* name;
        platform::ModifierFlags held;
        int releaseAfterMs;
    };
    const Case cases[] = {
        {"Ctrl released 10 ms after the digit", platform::modifier::command, 10},
        {"Ctrl released at once", platform::modifier::command, 0},
        {"Ctrl and Shift held", platform::modifier::command | platform::modifier::shift, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages.clear();
        // Presses the modifiers with no key, which is enough for the badges to appear.
        desktop->eventMonitors().injectLocalEvent(platform::makeFlagsChangedEvent(c.held));
        settle();
        ASSERT_TRUE(home.isCommandKeyPressed());
        const LauncherMenuRow* row = home.rowFor(menuTitled("Explain"));
        ASSERT_TRUE(row->badgeNumber().has_value());
        // A badge numbered n answers to digits[n - 1]; badge 3, for example, answers to digit3.
        const quint16 digits[] = {kc::digit1, kc::digit2, kc::digit3, kc::digit4, kc::digit5,
                                  kc::digit6, kc::digit7, kc::digit8, kc::digit9};
        // No turn of the event loop before the check: it ran at the press.
        EXPECT_FALSE(desktop->eventMonitors().injectLocalEvent(key(digits[*row->badgeNumber() - 1], c.held)));
        ASSERT_EQ(pages.size(), 1);
        ASSERT_NE(lastCommand(), nullptr);
        EXPECT_EQ(lastCommand()->name, "Explain");
        if (c.releaseAfterMs > 0)
            eventually::runFor(c.releaseAfterMs);
        // All modifiers released, which removes the badges right after the run.
        desktop->eventMonitors().injectLocalEvent(platform::makeFlagsChangedEvent(0));
        settle();
        EXPECT_EQ(row->badgeButton(), nullptr);
        // Waits past the release to catch any late second run.
        eventually::runFor(150);
        EXPECT_EQ(pages.size(), 1) << "one run per press";
    }
    // A digit without Ctrl is typing; Ctrl with the keypad's digit or with 0 runs nothing.
    pages.clear();
    EXPECT_TRUE(press(kc::digit1).has_value());
    holdCommand(true);
    // A key press flagged numericPad with Ctrl, and Ctrl with 0, both fall through to the page's
    // normal key handling.
    EXPECT_TRUE(press(83, platform::modifier::command | platform::modifier::numericPad).has_value());
    EXPECT_TRUE(press(kc::digit0, platform::modifier::command).has_value());
    holdCommand(false);
    EXPECT_TRUE(pages.isEmpty());
}

// A click on a badge runs its row; the run opens the Result page, which takes the badges
// away, the clicked one too, once its click is over.
TEST_F(RunningMenus, BadgeClickNavigatesAndTheBadgeOutlivesItsClick)
{
    LauncherView& home = open({600, 600}, true);
    holdCommand(true);
    LauncherMenuRow* row = home.rowFor(menuTitled("Explain"));
    ASSERT_NE(row->badgeButton(), nullptr);
    QPointer<QAbstractButton> badge = row->badgeButton();
    // Clicked at its centre so that the press and the release both land on the badge.
    QTest::mouseClick(badge, Qt::LeftButton, {}, badge->rect().center());
    EXPECT_FALSE(badge.isNull()) << "the badge is not deleted inside its own click";
    ASSERT_EQ(pages.size(), 1);
    ASSERT_NE(lastCommand(), nullptr);
    EXPECT_EQ(lastCommand()->name, "Explain");
    EXPECT_EQ(LauncherPanelManager::shared().naviState().currentPage(), Page::ID::Result);
    EXPECT_FALSE(home.isCommandKeyPressed()) << "the Result page takes the badges away";
    EXPECT_EQ(row->badgeButton(), nullptr);
    settle();
    // Flushes the deferred deletions: the badge goes only now, after its click has returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(badge.isNull());
}

namespace {

// Twelve entries in one group, and an entry whose id is not a UUID.
class ManyRows : public HomePageFixture {
protected:
    // Twelve entries "Item 1" to "Item 12" with generated UUIDs and sequence numbers 1 to 12,
    // followed by an entry with id "not-a-uuid" and sequence 13.
    QList<MenuEntry> menus() const override
    {
        QList<MenuEntry> entries;
        for (int i = 1; i <= 12; ++i)
            entries.append({uuid(100 + i), "All", 1, QStringLiteral("Item %1").arg(i), i, "plain", {"text"}});
        entries.append({"not-a-uuid", "All", 1, "Odd one", 13, "plain", {"text"}});
        return entries;
    }
};

} // namespace

// At 1000 pixels tall all twelve items are wholly visible, so each one gets a badge that shows its
// number. Only numbers 1 to 9 map to a shortcut item, and the button itself carries no shortcut
// because the page reads the key.
TEST_F(ManyRows, TenthVisibleRowHasABadgeWithoutShortcut)
{
    LauncherView& home = open({600, 1000});
    holdCommand(true);
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        LauncherMenuRow* row = home.rowFor(menuTitled(QStringLiteral("Item %1").arg(n)));
        ASSERT_EQ(row->badgeNumber(), n);
        ASSERT_NE(row->badgeButton(), nullptr);
        EXPECT_EQ(row->badgeButton()->keyCaps().first()->key().value, QString::number(n));
        // Ctrl+n reaches the rows up to 9; the key is read by the page, not by the button.
        const std::optional<LauncherMenu> bound = home.shortcutItem(n);
        EXPECT_EQ(bound.has_value(), n <= 9);
        if (bound) {
            EXPECT_EQ(bound->title, QStringLiteral("Item %1").arg(n));
        }
        EXPECT_TRUE(row->badgeButton()->shortcut().isEmpty());
    }
    // A click on a badge runs its row.
    home.rowFor(menuTitled("Item 11"))->badgeButton()->click();
    ASSERT_NE(lastCommand(), nullptr);
    EXPECT_EQ(lastCommand()->name, "Item 11");
}

// An entry whose id is not a UUID still gets a non-null uuid(), a row, a badge once it is scrolled
// into view, and a run on Return.
TEST_F(ManyRows, AnIdThatIsNoUuidStillHasARowAndRuns)
{
    LauncherView& home = open({600, 1000});
    const LauncherMenu odd = menuTitled("Odd one");
    LauncherMenuRow* row = home.rowFor(odd);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(odd.uuid().isNull());
    // Walk to it with the keys: it scrolls into view and runs.
    for (int i = 0; i < 13; ++i)
        press(kc::downArrow);
    EXPECT_EQ(selectedTitle(), "Odd one");
    EXPECT_TRUE(home.isItemVisible(odd));
    holdCommand(true);
    EXPECT_TRUE(row->badgeNumber().has_value());
    holdCommand(false);
    press(kc::returnKey);
    ASSERT_NE(lastCommand(), nullptr);
    EXPECT_EQ(lastCommand()->name, "Odd one");
}
