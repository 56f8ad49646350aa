#pragma once

#include "support/Eventually.h"
#include "core/Network.h"
#include "support/FakeBackendServer.h"

#include <gtest/gtest.h>
#include "data/RemoteData.h"
#include "data/LauncherMenus.h"
#include "data/AIModels.h"
#include "data/PromptTemplates.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

namespace remotetest {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void removeCacheFiles()
{
    for (const char* name : {"ai_models", "prompt_templates", "launcher_menus"}) {
        const QString path = QDir(RemoteDataBase::dataDirectory()).filePath(QLatin1String(name) + QStringLiteral(".json"));
        QFile::remove(path);
        QDir(path).removeRecursively();
    }
}

inline void resetSharedLists()
{
    LauncherMenus::resetSharedForTesting();
    PromptTemplates::resetSharedForTesting();
    AIModels::resetSharedForTesting();
}

// Runs one remote update and waits for its outcome: none when it never came, else the
// update's own outcome (none inside = success).
template <typename Element>
std::optional<std::optional<APIError>> update(RemoteData<Element>& list)
{
    std::optional<std::optional<APIError>> outcome;
    list.updateFromRemote([&](const std::optional<APIError>& error) { outcome = error; });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, eventually::patienceMs))
        ADD_FAILURE() << "the update never delivered";
    return outcome;
}

inline QStringList modelIds(const QList<AIModel>& models)
{
    QStringList ids;
    for (const AIModel& m : models)
        ids.append(m.model);
    ids.sort();
    return ids;
}

inline QStringList menuTitles(const QList<LauncherMenuGroup>& groups)
{
    QStringList titles;
    for (const LauncherMenuGroup& group : groups) {
        for (const LauncherMenu& menu : group.items)
            titles.append(menu.title);
    }
    return titles;
}

inline fakebackend::EndpointOverride rawAnswer(int status, std::string body, std::string contentType = "application/json")
{
    fakebackend::EndpointOverride raw;
    raw.kind = fakebackend::EndpointOverride::Kind::Raw;
    raw.status = status;
    raw.body = std::move(body);
    raw.contentType = std::move(contentType);
    return raw;
}

// Lets every request still on its way finish, so no test leaves one to the next (or to the
// end of the process).
inline void waitForRequestsToSettle()
{
    const auto settled = [] {
        const auto replies = network::sharedManager()->findChildren<QNetworkReply*>();
        return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* reply) { return reply->isFinished(); });
    };
    if (!QTest::qWaitFor(settled, eventually::patienceMs))
        ADD_FAILURE() << "requests still running";
}

// A fake backend for the test, with no cache files and fresh shared lists before and after.
class BackendListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.started());
        removeCacheFiles();
        resetSharedLists();
    }
    void TearDown() override
    {
        waitForRequestsToSettle();
        resetSharedLists();
        removeCacheFiles();
    }

    FakeBackendServer backend;
};

} // namespace remotetest
