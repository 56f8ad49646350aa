/*
 * Checks NavigationStateManager through its public calls: navigate pushes a page of a new kind,
 * back pops one page, popToRoot empties the stack, and a Home page clears it. Each test drives the
 * fixture's one manager and, after every step, checks the stack, the path and the current page
 * together through expectStack. Replacing a page of the same kind only completes after an
 * event-loop turn, so that test calls processEvents between its checks. Pages compare by their own
 * identity, not by kind or command.
 */
#include "launcher/NavigationStateManager.h"
#include "llm/Command.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using ID = Page::ID;

// Reduces pages to their ids so stacks compare by kind; two distinct pages of one kind look equal
// here.
QList<ID> ids(const QList<Page>& pages)
{
    QList<ID> result;
    for (const Page& page : pages)
        result.append(page.id);
    return result;
}

class NavigationStateManagerTest : public ::testing::Test {
protected:
    // The stack and the path always hold the same pages; Home is never among them, and the
    // current page is the top one's id.
    void expectStack(const QList<ID>& expected)
    {
        EXPECT_EQ(ids(nav.pageStack()), expected);
        EXPECT_EQ(nav.navigationPath(), nav.pageStack());
        EXPECT_EQ(nav.currentPage(), expected.isEmpty() ? ID::Home : expected.last());
    }
    // A fresh manager per test, so each test starts from an empty stack.
    NavigationStateManager nav;
};

TEST_F(NavigationStateManagerTest, PagesOfAnotherKindStackUpAndBackReturnsOneByOne)
{
    expectStack({});
    // Config and Result are different kinds, so the second stacks above the first instead of
    // replacing it.
    nav.navigate(Page(ID::Config));
    nav.navigate(Page(ID::Result));
    expectStack({ID::Config, ID::Result});
    nav.back();
    expectStack({ID::Config});
    nav.back();
    expectStack({});
}

TEST_F(NavigationStateManagerTest, APageOfTheSameKindReplacesTheTopOneOnTheNextTurn)
{
    // Result is tried above a Config page and Config on an empty stack, so the replacement is
    // checked with and without a page below.
    for (ID kind : {ID::Result, ID::Config}) {
        SCOPED_TRACE(Page::rawValue(kind).toStdString());
        // Empties whatever the previous loop turn left, so each kind starts from the same stack.
        nav.popToRoot();
        if (kind == ID::Result)
            nav.navigate(Page(ID::Config));
        const Page first(kind);
        const Page second(kind);
        nav.navigate(first);
        nav.navigate(second);
        // The old page is gone at once; the one below shows until the next turn.
        const QList<ID> below = kind == ID::Result ? QList<ID>{ID::Config} : QList<ID>{};
        // Right after the second navigate, the first page is already removed but the second is not
        // yet pushed: for Result the stack reads {Config}, for Config it is empty.
        expectStack(below);
        QCoreApplication::processEvents();
        expectStack(below + QList<ID>{kind});
        // The page pushed is the second by identity, which only holds because equal-kind pages
        // differ.
        EXPECT_EQ(nav.pageStack().last(), second);
        EXPECT_FALSE(nav.pageStack().contains(first));
    }
}

TEST_F(NavigationStateManagerTest, HomeAndEmptyStackOperations)
{
    // Counts path-change signals; the no-op calls on an empty stack must emit none.
    QSignalSpy changes(&nav, &NavigationStateManager::navigationPathChanged);
    // Nothing pushed: back, popToRoot and a Home page change nothing.
    nav.back();
    nav.popToRoot();
    nav.navigate(Page(ID::Home));
    expectStack({});
    EXPECT_EQ(changes.count(), 0);

    nav.navigate(Page(ID::Config));
    nav.navigate(Page(ID::Result));
    nav.navigate(Page(ID::Home));
    expectStack({});
}

TEST_F(NavigationStateManagerTest, PagesAreIdentifiedByTheirOwnUuid)
{
    auto command = Command::make(QStringLiteral("Explain"), PromptTemplate{});
    // Same kind, command and flag, yet the two pages are unequal.
    const Page a(ID::Result, command, Page::Flag::SingleTop);
    const Page b(ID::Result, command, Page::Flag::SingleTop);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a);
    // The raw value matches case-sensitively, so "result" gives nullopt.
    EXPECT_EQ(Page::idFromRawValue(QStringLiteral("Result")), ID::Result);
    EXPECT_EQ(Page::idFromRawValue(QStringLiteral("result")), std::nullopt);
}

} // namespace
