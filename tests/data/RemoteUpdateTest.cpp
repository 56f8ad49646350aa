// The remote half of the cached lists: a good answer replaces the cache file and the list;
// anything else leaves both as they were and says why in the log.
#include "support/Eventually.h"
#include "core/Network.h"
#include "data/RemoteTestSupport.h"
#include "support/LogCapture.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace remotetest;

namespace {

// BackendListsTest provides the fake backend, empty cache files and fresh shared lists. cachePath
// builds the cache file path for a list name inside the data directory.
class RemoteUpdate : public BackendListsTest {
protected:
    QString cachePath(const char* name) const
    {
        return QDir(RemoteDataBase::dataDirectory()).filePath(QLatin1String(name) + QStringLiteral(".json"));
    }
};

TEST_F(RemoteUpdate, FirstRefreshWritesPrettyCacheFilesAndPublishesWhatTheyHold)
{
    AIModels& models = AIModels::shared();
    const QStringList bundled = modelIds(models.models());
    QSignalSpy published(&models, &AIModels::modelsChanged);

    // An outer optional that is set means the callback ran. An inner one that is empty means the
    // update succeeded.
    const auto outcome = update(models);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->has_value());

    const QByteArray cached = readAll(cachePath("ai_models"));
    ASSERT_FALSE(cached.isEmpty());
    // The cache is written with four-space indentation, and decoding the file gives the same
    // models that were published. These differ from the bundled set, and modelsChanged fires once.
    EXPECT_TRUE(cached.startsWith("[\n    {\n")) << "pretty-printed, one key per line";
    const auto fromFile = RemoteData<AIModel>::decodeList(cached);
    EXPECT_EQ(modelIds(fromFile), modelIds(models.models()));
    EXPECT_NE(modelIds(models.models()), bundled);
    EXPECT_TRUE(modelIds(models.models()).contains(QStringLiteral("deepseek-chat")));
    EXPECT_EQ(published.count(), 1);

    PromptTemplates& templates = PromptTemplates::shared();
    // value_or turns a missing answer into an error, so this single ASSERT fails both when no
    // answer arrives and when the update itself fails.
    ASSERT_TRUE(update(templates).value_or(APIError::decoding(QStringLiteral("no answer"))) == std::nullopt);
    EXPECT_EQ(templates.templates().size(), RemoteData<PromptTemplate>::decodeList(readAll(cachePath("prompt_templates"))).size());
    EXPECT_TRUE(std::any_of(templates.templates().begin(), templates.templates().end(),
                            [](const PromptTemplate& t) { return t.id == QLatin1String("reply_email"); }));
}

// What the backend (or a proxy in front of it) may answer instead of a list.
std::vector<std::pair<const char*, fakebackend::EndpointOverride>> malformedAnswers(const std::string& goodElement)
{
    // None of these answers may be accepted. The good element is placed inside several of them, so
    // a rejection comes from the envelope or the other elements, not from a broken element. "huge
    // body" is 3 MiB of spaces followed by an unterminated array.
    return {
        {"HTML error page", rawAnswer(502, "<html><body>Bad Gateway</body></html>", "text/html")},
        {"not JSON", rawAnswer(200, "OK")},
        {"empty body", rawAnswer(200, "")},
        {"huge body", rawAnswer(200, "[" + std::string(3 * 1024 * 1024, ' ') + "x")},
        {"envelope without success", rawAnswer(200, R"({"data": [)" + goodElement + "]}")},
        {"data is an object", rawAnswer(200, R"({"success": true, "data": )" + goodElement + "}")},
        {"element is null", rawAnswer(200, R"({"success": true, "data": [)" + goodElement + ", null]}")},
        {"element is a number", rawAnswer(200, R"({"success": true, "data": [1]})")},
        {"element misses its keys", rawAnswer(200, R"({"success": true, "data": [{}]})")},
        {"data null", rawAnswer(200, R"({"success": true, "data": null})")},
    };
}

// First runs a normal update so that a cache file and a published list exist. Then, for each
// malformed answer, it checks three things: the outcome is an error other than transport; the
// cache bytes and the published encoding are unchanged; and exactly one INFO line names the list's
// type and carries " updateFromRemote] ".
template <typename List>
void expectEveryMalformedAnswerKeepsTheList(FakeBackendServer& backend, List& list, const char* endpoint,
                                            const char* typeName, const std::string& goodElement,
                                            const std::function<QByteArray()>& published)
{
    ASSERT_TRUE(update(list).value_or(APIError::decoding(QStringLiteral("no answer"))) == std::nullopt);
    const QByteArray cacheBefore = readAll(list.cacheFilePath());
    const QByteArray listBefore = published();
    ASSERT_FALSE(cacheBefore.isEmpty());

    for (const auto& [name, answer] : malformedAnswers(goodElement)) {
        SCOPED_TRACE(name);
        LogCapture log;
        backend.server.setEndpointOverride(endpoint, answer);
        const auto outcome = update(list);
        ASSERT_TRUE(outcome && outcome->has_value());
        EXPECT_NE((*outcome)->kind(), APIError::Kind::transport);
        EXPECT_EQ(readAll(list.cacheFilePath()), cacheBefore);
        EXPECT_EQ(published(), listBefore);
        const QStringList failed = log.linesWith("INFO", QStringLiteral("update %1 from remote error: ").arg(QLatin1String(typeName)));
        ASSERT_EQ(failed.size(), 1);
        EXPECT_TRUE(failed.first().contains(QStringLiteral(" updateFromRemote] "))) << failed.first().toStdString();
    }
    // Clearing the overrides lets the next list's first update get the backend's normal answer.
    backend.server.clearEndpointOverrides();
}

// LauncherMenus publishes groups rather than a flat list. Encoding each group's title and items
// gives a byte snapshot that can be compared before and after.
QByteArray encodedGroups(const QList<LauncherMenuGroup>& groups)
{
    QJsonArray array;
    for (const LauncherMenuGroup& group : groups) {
        QJsonArray items;
        for (const LauncherMenu& m : group.items)
            items.append(m.toJson());
        array.append(QJsonObject{{QStringLiteral("title"), group.title}, {QStringLiteral("items"), items}});
    }
    return QJsonDocument(array).toJson();
}

TEST_F(RemoteUpdate, MalformedAnswersLeaveEachListAndItsCacheFileAlone)
{
    expectEveryMalformedAnswerKeepsTheList(
        backend, AIModels::shared(), "aiModels", "AIModels",
        R"({"provider": "P", "series": "S", "model": "m", "name": "N", "icon": "i", "level": "basic"})",
        [] { return RemoteData<AIModel>::encodeList(AIModels::shared().models()); });
    expectEveryMalformedAnswerKeepsTheList(
        backend, PromptTemplates::shared(), "promptTemplates", "PromptTemplates", R"({"id": "x"})",
        [] { return RemoteData<PromptTemplate>::encodeList(PromptTemplates::shared().templates()); });
    expectEveryMalformedAnswerKeepsTheList(
        backend, LauncherMenus::shared(), "launcherMenus", "LauncherMenus",
        R"({"id": "x", "seq": 1, "title": "T", "group": "G", "group_seq": 1, "group_available_on_data_types": [],
            "template_id": "explain", "icon": "i", "icon_type": "symbol", "icon_bg": "Cyan", "available_on_data_types": []})",
        [] { return encodedGroups(LauncherMenus::shared().groups()); });
}

TEST_F(RemoteUpdate, ServerErrorsAreLoggedWithTheirMessageOnly)
{
    AIModels& models = AIModels::shared();
    {
        LogCapture log;
        // When the server sends an error with a message, the outcome carries the code. The log
        // line is exactly the prefix followed by that message, and the backend token does not
        // appear in it.
        backend.server.setEndpointError("aiModels", "login_required", "Please sign in again.", 401);
        const auto outcome = update(models);
        ASSERT_TRUE(outcome && outcome->has_value());
        EXPECT_EQ((*outcome)->serverError()->code, ServerAPIError::Code::loginRequired);
        const QStringList lines = log.linesWith("INFO", QStringLiteral("from remote error"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(LogCapture::message(lines.first()), QStringLiteral("update AIModels from remote error: Please sign in again."));
        EXPECT_FALSE(lines.first().contains(backend.token)) << "the token never reaches the log";
    }
    {
        LogCapture log;
        backend.server.setEndpointOverride("aiModels", rawAnswer(401, R"({"success": false, "code": "login_required"})"));
        // value_or(std::nullopt) turns a missing answer into "no error", so the has_value check
        // fails in that case as well.
        ASSERT_TRUE(update(models).value_or(std::nullopt).has_value());
        const QStringList lines = log.linesWith("INFO", QStringLiteral("from remote error"));
        ASSERT_EQ(lines.size(), 1);
        // A 401 body with no message leaves the text after the prefix empty.
        EXPECT_TRUE(lines.first().endsWith(QStringLiteral("update AIModels from remote error: ")));
    }
    // Only failed updates ran here, so no cache file was ever written.
    EXPECT_FALSE(QFileInfo::exists(cachePath("ai_models")));
}

TEST_F(RemoteUpdate, TransportFailuresLogTheTransportsDescription)
{
    PromptTemplates& templates = PromptTemplates::shared();
    const int bundledCount = templates.templates().size();
    // With the server stopped, the update fails at the transport level. The log line ends with
    // that error's non-empty description, and the list keeps its bundled templates.
    backend.server.stop();
    LogCapture log;
    const auto outcome = update(templates);
    ASSERT_TRUE(outcome && outcome->has_value());
    ASSERT_EQ((*outcome)->kind(), APIError::Kind::transport);
    const QStringList lines = log.linesWith("INFO", QStringLiteral("update PromptTemplates from remote error: "));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith((*outcome)->localizedDescription()));
    EXPECT_FALSE((*outcome)->localizedDescription().isEmpty());
    EXPECT_EQ(templates.templates().size(), bundledCount);
}

// The model list refuses an empty list when loading; a refresh that brings one must not
// replace the good cache file with it, or every later launch would fall back to the bundle.
TEST_F(RemoteUpdate, AnEmptyModelListDoesNotReplaceAGoodCacheFile)
{
    AIModels& models = AIModels::shared();
    ASSERT_TRUE(update(models).value_or(APIError::decoding(QStringLiteral("no answer"))) == std::nullopt);
    const QByteArray good = readAll(cachePath("ai_models"));
    const QStringList before = modelIds(models.models());

    LogCapture log;
    // For models, an empty data array counts as a failed update: an error is returned, the cache
    // file and the models stay as they were, and one INFO line is logged.
    backend.server.setEndpointOverride("aiModels", rawAnswer(200, R"({"success": true, "data": []})"));
    const auto outcome = update(models);
    ASSERT_TRUE(outcome && outcome->has_value());
    EXPECT_EQ(readAll(cachePath("ai_models")), good);
    EXPECT_EQ(modelIds(models.models()), before);
    EXPECT_EQ(log.linesWith("INFO", QStringLiteral("update AIModels from remote error: ")).size(), 1);

    // Templates and menus may legitimately be empty: an empty answer is kept.
    backend.server.setEndpointOverride("promptTemplates", rawAnswer(200, R"({"success": true, "data": []})"));
    ASSERT_TRUE(update(PromptTemplates::shared()).value_or(APIError::decoding(QStringLiteral("no answer"))) == std::nullopt);
    EXPECT_TRUE(PromptTemplates::shared().templates().isEmpty());
    // An empty template list is saved as an empty indented array.
    EXPECT_EQ(readAll(cachePath("prompt_templates")).trimmed(), QByteArray("[\n]"));
}

TEST_F(RemoteUpdate, AFailedWriteLeavesThePublishedListAsTheFilesSayNotAsFetched)
{
    AIModels& models = AIModels::shared();
    const QStringList bundled = modelIds(models.models());
    // A folder where the cache file belongs: the write fails, and so does reading it back.
    ASSERT_TRUE(QDir().mkpath(cachePath("ai_models")));
    LogCapture log;
    // The fetch succeeds, but saving fails and logs one error. The published models are still the
    // bundled ones, so a failed write does not publish the fetched answer.
    const auto outcome = update(models);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->has_value()) << "the update itself succeeded";
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Error saving item: ")).size(), 1);
    EXPECT_EQ(modelIds(models.models()), bundled);
}

TEST_F(RemoteUpdate, AnAnswerArrivingAfterItsListIsGoneIsDropped)
{
    fakebackend::EndpointOverride hang;
    hang.kind = fakebackend::EndpointOverride::Kind::Hang;
    // The backend holds this request open without answering.
    backend.server.setEndpointOverride("promptTemplates", hang);
    QSignalSpy finished(network::sharedManager(), &QNetworkAccessManager::finished);
    bool delivered = false;
    {
        PromptTemplates list;
        list.updateFromRemote([&](const std::optional<APIError>&) { delivered = true; });
        // Waiting until the server has recorded the request means the list is destroyed while the
        // request is still in flight.
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.server.recordedRequests("promptTemplates").size() == 1; }, eventually::patienceMs));
    }
    backend.server.stop(); // the hanging request now ends, after its list
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() >= 1; }, eventually::patienceMs));
    // Stopping the server ends the request, and the network manager reports it finished. The
    // completion callback of the destroyed list never runs.
    EXPECT_FALSE(delivered);
}

} // namespace
