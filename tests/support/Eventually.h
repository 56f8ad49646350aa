#pragma once

#include <QTest>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <type_traits>

// Waits, running the event loop, until a condition holds, and reports to the test when it never
// does. QTest's QTRY_ macros report to a QTest run, which a gtest test never sees: their failed
// wait would pass.
namespace eventually {

template<typename A, typename B>
bool same(const A& actual, const B& expected)
{
    if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B>)
        return qFuzzyCompare(1.0 + double(actual), 1.0 + double(expected));
    else
        return actual == expected;
}

} // namespace eventually

#define EXPECT_EVENTUALLY_WITHIN(condition, milliseconds)                                                  \
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, milliseconds))                           \
        << "never became true within " << (milliseconds) << " ms: " #condition

#define EXPECT_EVENTUALLY(condition) EXPECT_EVENTUALLY_WITHIN(condition, 5000)

#define EXPECT_EVENTUALLY_EQ_WITHIN(actual, expected, milliseconds)                                        \
    EXPECT_TRUE(QTest::qWaitFor([&] { return eventually::same((actual), (expected)); }, milliseconds))     \
        << "never became equal within " << (milliseconds) << " ms: " #actual " and " #expected

#define EXPECT_EVENTUALLY_EQ(actual, expected) EXPECT_EVENTUALLY_EQ_WITHIN(actual, expected, 5000)
