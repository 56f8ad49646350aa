// The hourly refresh: what it asks for, in which order, and what it logs.
#include "support/Eventually.h"
#include "data/DataTask.h"
#include "data/RemoteTestSupport.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTimer>

using namespace remotetest;

namespace {

class DataTaskRun : public BackendListsTest {
protected:
    // Runs one refresh and waits for the templates-and-menus outcome.
    std::optional<bool> runOnce()
    {
        QSignalSpy finished(&DataTask::shared(), &DataTask::runFinished);
        DataTask::shared().performTask();
        if (!finished.wait(20000))
            return std::nullopt;
        return finished.first().first().toBool();
    }

    std::vector<std::string> endpointsInOrder() const
    {
        std::vector<std::string> endpoints;
        for (const auto& request : backend.server.recordedRequests())
            endpoints.push_back(request.endpoint);
        return endpoints;
    }
};

TEST_F(DataTaskRun, TemplatesAreRefreshedBeforeTheMenusThatAttachThem)
{
    // The bundled templates lack "reply_email"; only the fetched ones have it.
    ASSERT_FALSE(menuTitles(LauncherMenus::shared().groups()).contains(QStringLiteral("Reply to e-mail")));
    LogCapture log;
    EXPECT_EQ(runOnce(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.server.recordedRequests("aiModels").size() == 1; }, eventually::patienceMs));

    const auto order = endpointsInOrder();
    ASSERT_EQ(order.size(), 3u);
    const auto position = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_LT(position("promptTemplates"), position("launcherMenus"));
    EXPECT_TRUE(menuTitles(LauncherMenus::shared().groups()).contains(QStringLiteral("Reply to e-mail")));
    const QStringList succeeded = log.linesWith("INFO", QStringLiteral("DataTask update succeeded"));
    ASSERT_EQ(succeeded.size(), 1);
    // Recorded under the refresh that ran, not under the closure that reported it.
    EXPECT_TRUE(succeeded.first().contains(QStringLiteral(" performTask] "))) << succeeded.first().toStdString();
}

// The bundled menus and the backend's templates use different ids: on a first launch the
// templates arrive before the menus, and a menu refresh can fail after the templates' one.
// Neither may leave the menus looking for their templates in the other list.
TEST_F(DataTaskRun, MenusAreNeverMatchedAgainstTheOtherOriginsTemplates)
{
    const qsizetype bundledMenus =
        LauncherMenus::decodeBundleResource(QStringLiteral("launcher_menus"), QStringLiteral("json")).size();
    const auto listedMenus = [] { return menuTitles(LauncherMenus::shared().groups()).size(); };
    {
        SCOPED_TRACE("first launch: the menus are first read when the refresh asks for them");
        LogCapture log;
        EXPECT_EQ(runOnce(), true);
        EXPECT_TRUE(log.linesWith("ERROR", QStringLiteral("No matching template")).isEmpty())
            << log.linesWith("ERROR").join('\n').toStdString();
        // No cache file yet is the normal first launch: said, but not as an error.
        EXPECT_TRUE(log.linesWith("ERROR", QStringLiteral("Error loading item")).isEmpty());
        EXPECT_EQ(log.linesWith("INFO", QStringLiteral("No cached LauncherMenus yet")).size(), 1);
        EXPECT_TRUE(menuTitles(LauncherMenus::shared().groups()).contains(QStringLiteral("Reply to e-mail")));
    }
    waitForRequestsToSettle();
    resetSharedLists();
    removeCacheFiles();
    {
        SCOPED_TRACE("the menu refresh fails after the templates were fetched, then the next launch");
        backend.server.setEndpointError("launcherMenus", "usage_query_failure", "down for maintenance", 500);
        ASSERT_EQ(listedMenus(), bundledMenus);
        LogCapture log;
        EXPECT_EQ(runOnce(), false);
        EXPECT_EQ(listedMenus(), bundledMenus);
        LauncherMenus::resetSharedForTesting();
        PromptTemplates::resetSharedForTesting();
        ASSERT_EQ(PromptTemplates::shared().lastLoadSource(), RemoteDataBase::Source::cacheFile);
        EXPECT_EQ(listedMenus(), bundledMenus) << "every bundled menu keeps its bundled template";
        EXPECT_TRUE(log.linesWith("ERROR", QStringLiteral("No matching template")).isEmpty())
            << log.linesWith("ERROR").join('\n').toStdString();
    }
}

TEST_F(DataTaskRun, OutcomeTable)
{
    const struct {
        const char* name;
        const char* failing;
        bool succeeded;
        bool menusRequested;
    } cases[] = {
        {"templates fail", "promptTemplates", false, false},
        {"menus fail", "launcherMenus", false, true},
        {"models fail", "aiModels", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.server.clearEndpointOverrides();
        backend.server.clearRecordedRequests();
        backend.server.setEndpointError(c.failing, "usage_query_failure", "down for maintenance", 500);
        LogCapture log;
        EXPECT_EQ(runOnce(), c.succeeded);
        // The models go on by themselves whatever happens to the templates.
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.server.recordedRequests("aiModels").size() == 1; }, eventually::patienceMs));
        EXPECT_EQ(backend.server.recordedRequests("promptTemplates").size(), 1u);
        EXPECT_EQ(backend.server.recordedRequests("launcherMenus").size(), c.menusRequested ? 1u : 0u);
        EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("DataTask update failed")).size(), c.succeeded ? 0 : 1);
        EXPECT_EQ(log.linesWith("INFO", QStringLiteral("DataTask update succeeded")).size(), c.succeeded ? 1 : 0);
    }
}

TEST_F(DataTaskRun, StartRunsAtOnceAndKeepsASingleScheduleThatTicks)
{
    DataTask& task = DataTask::shared();
    const int intervalBefore = task.intervalMs();
    const int runsBefore = task.performCount();
    task.setIntervalMs(3600 * 1000);
    task.start();
    task.start();
    EXPECT_EQ(task.performCount(), runsBefore + 2);
    EXPECT_TRUE(task.isStarted());
    const auto activeTimers = [&] {
        int active = 0;
        for (QTimer* timer : task.findChildren<QTimer*>())
            active += timer->isActive() ? 1 : 0;
        return active;
    };
    EXPECT_EQ(activeTimers(), 1);
    for (QTimer* timer : task.findChildren<QTimer*>()) {
        if (timer->isActive()) {
            EXPECT_EQ(timer->interval(), 3600 * 1000);
        }
    }

    // A short interval stands in for the hour: the schedule runs the refresh by itself.
    task.setIntervalMs(20);
    QSignalSpy runs(&task, &DataTask::taskPerformed);
    task.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs.count() >= 3; }, eventually::patienceMs));
    EXPECT_EQ(activeTimers(), 1);

    // Back to the hour; the answers still on their way are dropped with their lists.
    task.setIntervalMs(intervalBefore);
    task.start();
}

} // namespace
