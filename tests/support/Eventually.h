#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <type_traits>

// Waits, running the event loop, until a condition holds, and reports to the test when it never
// does. QTest's QTRY_ macros report to a QTest run, which a gtest test never sees: their failed
// wait would pass.
namespace eventually {

// How long a wait gives its condition: it returns as soon as the condition holds, so the limit
// only ends a wait that would never end. It is far beyond what any condition here takes on a
// quiet machine, because a machine whose every core is busy (and a build with sanitizers) can
// take many times as long to reach it.
inline constexpr int patienceMs = 60000;

template<typename A, typename B>
bool same(const A& actual, const B& expected)
{
    if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B>)
        return qFuzzyCompare(1.0 + double(actual), 1.0 + double(expected));
    else
        return actual == expected;
}

// Runs the event loop for `milliseconds`, then once more: every timer that was due by then has
// fired, even when a busy machine kept the loop from running until after the time (where
// QTest::qWait can return without a turn after its time). For checks that something did not
// happen in a while, and for timers a test lets run out.
inline void runFor(int milliseconds)
{
    QTest::qWait(milliseconds);
    QCoreApplication::processEvents();
}

// Runs the event loop until `done` holds; false once the patience is spent.
template<typename Condition>
bool until(const Condition& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > patienceMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace eventually

#define EXPECT_EVENTUALLY(condition)                                                                       \
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, eventually::patienceMs))                 \
        << "never became true within " << eventually::patienceMs << " ms: " #condition

#define EXPECT_EVENTUALLY_EQ(actual, expected)                                                             \
    EXPECT_TRUE(QTest::qWaitFor([&] { return eventually::same((actual), (expected)); }, eventually::patienceMs)) \
        << "never became equal within " << eventually::patienceMs << " ms: " #actual " and " #expected
