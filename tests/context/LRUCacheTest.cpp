/*
 * Checks how LRUCache keeps QString-keyed entries in recency order. allKeys reports them oldest
 * first, and the cache evicts from that oldest end whenever the entry count or the summed cost
 * goes past its limit. Reads and replacements move a key to the newest end, and a missing value
 * removes the key. Lowering a limit evicts at once, and a memory warning posted on the
 * notification centre empties a cache registered there. Concurrent calls must leave the count, the
 * key list and the cost in agreement.
 */
#include "context/LRUCache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Cache = LRUCache<QString, int>;

// Lists the keys from least to most recently used, the order every expectation below is written
// in.
QStringList keys(const Cache& cache)
{
    return cache.allKeys();
}

TEST(LRUCacheTest, ReadsRefreshAndTheOldestGoesFirst)
{
    // The cost limit is the largest qint64, so only the count limit of 2 can evict here.
    Cache cache(std::numeric_limits<qint64>::max(), 2, nullptr);
    cache.setValue(1, QStringLiteral("a"));
    cache.setValue(2, QStringLiteral("b"));
    EXPECT_EQ(cache.value(QStringLiteral("a")), 1);
    // Reading "a" made "b" the oldest entry, so the third entry evicts "b" rather than "a".
    cache.setValue(3, QStringLiteral("c"));
    EXPECT_EQ(keys(cache), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_FALSE(cache.value(QStringLiteral("b")));

    // A miss changes nothing.
    EXPECT_FALSE(cache.value(QStringLiteral("zz")));
    EXPECT_EQ(keys(cache), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(cache.allValues(), (QList<int>{1, 3}));
}

TEST(LRUCacheTest, LimitsAreInclusive)
{
    Cache cache(std::numeric_limits<qint64>::max(), 200, nullptr);
    for (int i = 0; i < 200; ++i)
        cache.setValue(i, QString::number(i));
    EXPECT_EQ(cache.count(), 200);
    // With 200 entries the count equals the limit and nothing was evicted; the 201st pushes out
    // only the oldest, "0".
    cache.setValue(200, QStringLiteral("200"));
    EXPECT_EQ(cache.count(), 200);
    EXPECT_FALSE(cache.value(QStringLiteral("0")));
    EXPECT_TRUE(cache.value(QStringLiteral("1")));
}

TEST(LRUCacheTest, ReplacingMovesCostAndRecency)
{
    Cache cache(100, 10, nullptr);
    cache.setValue(1, QStringLiteral("a"), 10);
    cache.setValue(2, QStringLiteral("b"), 20);
    // Replacing "a" drops its old cost of 10 and adds 35, so the total is 20 + 35 = 55, and "a"
    // moves after "b" as the newest.
    cache.setValue(9, QStringLiteral("a"), 35);
    EXPECT_EQ(cache.totalCost(), 55);
    EXPECT_EQ(cache.value(QStringLiteral("a")), 9);
    EXPECT_EQ(keys(cache), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

    // No value removes the key.
    cache.setValue(std::nullopt, QStringLiteral("b"));
    EXPECT_EQ(cache.totalCost(), 35);
    EXPECT_EQ(cache.count(), 1);
    // removeValue hands back the value it removed; a second call for the same key finds nothing.
    EXPECT_EQ(cache.removeValue(QStringLiteral("a")), 9);
    EXPECT_FALSE(cache.removeValue(QStringLiteral("a")));
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_EQ(cache.totalCost(), 0);
}

TEST(LRUCacheTest, LoweringLimitsEvictsAtOnce)
{
    Cache cache(1000, 10, nullptr);
    for (int i = 0; i < 5; ++i)
        cache.setValue(i, QString::number(i), 10);
    // Five entries cost 10 each; a count limit of 2 evicts "0", "1" and "2" straight away.
    cache.setCountLimit(2);
    EXPECT_EQ(keys(cache), (QStringList{QStringLiteral("3"), QStringLiteral("4")}));
    // The remaining cost of 20 is over 15, so the oldest, "3", goes and 10 remains.
    cache.setTotalCostLimit(15);
    EXPECT_EQ(keys(cache), QStringList{QStringLiteral("4")});
    EXPECT_EQ(cache.totalCost(), 10);
}

TEST(LRUCacheTest, AnEntryCostingMoreThanTheLimitEndsEmpty)
{
    Cache cache(50, 10, nullptr);
    cache.setValue(1, QStringLiteral("a"), 10);
    cache.setValue(2, QStringLiteral("b"), 10);
    // The cost reaches 10 + 10 + 60 = 80, above 50; evicting "a" and "b" still leaves 60 over the
    // limit, so the new entry is evicted as well.
    cache.setValue(3, QStringLiteral("huge"), 60);
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_EQ(cache.totalCost(), 0);
    cache.setValue(4, QStringLiteral("d"), 5); // the list is still sound afterwards
    EXPECT_EQ(keys(cache), QStringList{QStringLiteral("d")});
}

TEST(LRUCacheTest, MemoryWarningOnItsCentreEmptiesIt)
{
    // The default-constructed cache should be emptied by the warning; the one given nullptr as its
    // third argument should not.
    auto cache = std::make_unique<Cache>();
    Cache unregistered(std::numeric_limits<qint64>::max(), 10, nullptr);
    cache->setValue(1, QStringLiteral("a"));
    unregistered.setValue(1, QStringLiteral("a"));
    // A notification with any other name leaves the cache untouched.
    NotificationCenter::defaultCenter().post(QStringLiteral("SomethingElse"));
    EXPECT_EQ(cache->count(), 1);
    NotificationCenter::defaultCenter().post(QStringLiteral("LRUCacheMemoryWarningNotification"));
    EXPECT_TRUE(cache->isEmpty());
    EXPECT_EQ(unregistered.count(), 1);
    // A cache that is gone is no longer called.
    cache.reset();
    // Posting after reset must not reach the destroyed cache.
    NotificationCenter::defaultCenter().post(QStringLiteral("LRUCacheMemoryWarningNotification"));
}

TEST(LRUCacheTest, ConcurrentUseKeepsTheLimitsAndTheList)
{
    // Four threads write cost-1 entries over 120 keys against a count limit of 50, with reads and
    // removals in between. Because each cost is 1, the total cost must end equal to the count.
    Cache cache(std::numeric_limits<qint64>::max(), 50, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                const QString key = QString::number((i * 7 + t) % 120);
                cache.setValue(i, key, 1);
                cache.value(QString::number(i % 120));
                if (i % 50 == 0)
                    cache.removeValue(key);
                (void)cache.count();
            }
        });
    }
    // All threads are joined before the final state is checked.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(cache.count(), 50);
    EXPECT_EQ(cache.allKeys().size(), cache.count());
    EXPECT_EQ(cache.totalCost(), cache.count());
}

} // namespace
