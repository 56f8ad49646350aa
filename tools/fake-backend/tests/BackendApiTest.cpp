/*
 * Drives the fake backend's REST API over HTTP with a signed-in session. It covers the list
 * endpoints and their success envelope, the static icon route, the shape of the fixture data,
 * session and header checks, injected error codes, raw overrides, the user plan, feedback and text
 * analysis. Requests go through backendClient with appHeaders or postHeaders built from the token
 * that signIn returns. The server records each request under an endpoint name such as "aiModels",
 * and tests read the records back by that name. Overrides are also keyed by endpoint name, and
 * clearEndpointOverrides returns every endpoint to its normal answer.
 */
#include "Support.h"

#include <QFile>
#include <QSet>

namespace fakebackend::test {
namespace {

class BackendApiTest : public FakeBackendTest {};

// Pairs a URL path with the name the server records that endpoint's requests under.
struct ListEndpoint {
    const char *path;
    const char *endpoint;
};

TEST_F(BackendApiTest, ListEndpointsAnswerTheEnvelopeAndRecordTheFourHeaders)
{
    const std::string token = signIn();
    // Each endpoint must have exactly one record after one call, which shows that a request is
    // filed only under its own name.
    for (const ListEndpoint e : {ListEndpoint{"/api/v1/ai/models", "aiModels"},
                                 ListEndpoint{"/api/v1/ai/prompt-templates", "promptTemplates"},
                                 ListEndpoint{"/api/v1/menus", "launcherMenus"}}) {
        SCOPED_TRACE(e.path);
        auto res = backendClient()->Get(e.path, appHeaders(token));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        const QJsonObject envelope = object(res->body);
        EXPECT_EQ(envelope.value("success"), QJsonValue(true));
        EXPECT_GT(envelope.value("data").toArray().size(), 0);

        const auto recorded = server.recordedRequests(e.endpoint);
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].method, "GET");
        // These four headers come from appHeaders: JSON content type, bearer token, app version
        // and build. The server must record them as sent, even on a GET.
        EXPECT_EQ(recorded[0].header("content-type"), "application/json");
        EXPECT_EQ(recorded[0].header("Authorization"), "Bearer " + token);
        EXPECT_EQ(recorded[0].header("X-App-Version"), "1.0.0");
        EXPECT_EQ(recorded[0].header("X-App-Build"), "1");
    }

    // Icon addresses point at this server, so a test build never reaches out.
    auto models = backendClient()->Get("/api/v1/ai/models", appHeaders(token));
    // Reads the icon address of the first model and checks that it points back at this server's
    // /static/ route.
    const QString icon =
        object(models->body).value("data").toArray().first().toObject().value("icon").toString();
    EXPECT_TRUE(icon.startsWith(QString::fromStdString(server.backendUrl()) + "/static/"))
        << icon.toStdString();
    // Only the path part of the icon address is requested, because the client is already bound to
    // this server.
    auto png = backendClient()->Get(QUrl(icon).path().toStdString().c_str());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->status, 200);
    // A PNG file starts with the byte 0x89 followed by "PNG", so bytes 1 to 3 confirm that the
    // server sent a real PNG.
    EXPECT_EQ(png->body.substr(1, 3), "PNG");
    // An encoded "../" in the file name must get 404 instead of a file from outside the icon
    // folder.
    EXPECT_EQ(backendClient()->Get("/static/model-icons/..%2Fusers.png")->status, 404);
}

// The fixtures are what the app decodes; they must follow its record rules.
TEST_F(BackendApiTest, FixturesFollowTheRecordRulesAndMenusReferenceTemplates)
{
    const std::string token = signIn();
    auto get = [&](const char *path) {
        return object(backendClient()->Get(path, appHeaders(token))->body).value("data").toArray();
    };

    for (const QJsonValue &v : get("/api/v1/ai/models")) {
        const QJsonObject m = v.toObject();
        // Every model needs these six keys as strings, and level may be only "basic" or
        // "advanced".
        for (const char *key : {"provider", "series", "model", "name", "icon", "level"})
            EXPECT_TRUE(m.value(key).isString()) << key;
        EXPECT_TRUE(m.value("level") == "basic" || m.value("level") == "advanced");
    }

    // Template ids are collected first so that duplicates can be caught here and the menu
    // references can be checked afterwards.
    QSet<QString> templateIds;
    for (const QJsonValue &v : get("/api/v1/ai/prompt-templates")) {
        const QJsonObject t = v.toObject();
        ASSERT_TRUE(t.value("id").isString());
        EXPECT_FALSE(templateIds.contains(t.value("id").toString())) << "duplicate id";
        templateIds.insert(t.value("id").toString());
        const QJsonValue canUse = t.value("can_use_data_as_only_parameter");
        // The flag may be absent, null or a boolean, but nothing else.
        EXPECT_TRUE(canUse.isUndefined() || canUse.isNull() || canUse.isBool());
        for (const QJsonValue &p : t.value("params").toArray()) {
            EXPECT_TRUE(p.toObject().value("name").isString());
            EXPECT_TRUE(p.toObject().value("type").isString());
            EXPECT_TRUE(p.toObject().value("required").isBool());
        }
    }
    // These seven template ids must exist among the fixtures.
    for (const char *id : {"explain", "summarize", "translate", "proofread",
                           "translate_and_replace", "analyze_context_data", "generate_code"})
        EXPECT_TRUE(templateIds.contains(id)) << id;

    for (const QJsonValue &v : get("/api/v1/menus")) {
        const QJsonObject m = v.toObject();
        for (const char *key : {"id", "title", "group", "template_id", "icon", "icon_type", "icon_bg"})
            EXPECT_TRUE(m.value(key).isString()) << key;
        // QJsonValue reports every JSON number as a double, so isDouble is the check for a numeric
        // field.
        for (const char *key : {"seq", "group_seq"})
            EXPECT_TRUE(m.value(key).isDouble()) << key;
        for (const char *key : {"group_available_on_data_types", "available_on_data_types"})
            EXPECT_TRUE(m.value(key).isArray()) << key;
        // A menu whose template_id does not match a fetched template fails here, and the message
        // names that id.
        EXPECT_TRUE(templateIds.contains(m.value("template_id").toString()))
            << m.value("template_id").toString().toStdString();
    }
}

TEST_F(BackendApiTest, RequestsWithoutAValidSessionGetLoginRequired)
{
    // Builds two dead sessions. The first token expires because the clock moves 61 seconds past a
    // 60-second lifetime. The second session is issued after the clock moved, so it is still live
    // until the local logout ends it. The 204 confirms that logout.
    server.setTokenLifetime(std::chrono::seconds(60));
    const std::string expiring = signIn();
    server.advanceClock(std::chrono::seconds(61));
    const auto endedSession = server.issueSession("test@quorbel.app");
    int status = 0;
    authPost("/auth/v1/logout?scope=local", {}, endedSession->accessToken, &status);
    ASSERT_EQ(status, 204);

    struct Case {
        const char *name;
        std::string authorization;
    };
    // The cases are an empty bearer value, an unknown token, the expired token, the signed-out
    // token, and a valid-looking token with no "Bearer " scheme.
    for (const Case &c : {Case{"no token", "Bearer "}, Case{"unknown token", "Bearer abc.def.ghi"},
                          Case{"expired token", "Bearer " + expiring},
                          Case{"signed-out token", "Bearer " + endedSession->accessToken},
                          Case{"no scheme", expiring}}) {
        SCOPED_TRACE(c.name);
        // The other app headers stay valid, so only Authorization is at fault. The old value is
        // erased first because Headers is a multimap, and emplace would otherwise add a second
        // Authorization header.
        httplib::Headers headers = appHeaders("");
        headers.erase("Authorization");
        headers.emplace("Authorization", c.authorization);
        auto res = backendClient()->Get("/api/v1/user-plan", headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401);
        const QJsonObject envelope = object(res->body);
        EXPECT_EQ(envelope.value("success"), QJsonValue(false));
        EXPECT_EQ(envelope.value("code"), "login_required");
        EXPECT_FALSE(envelope.value("message").toString().isEmpty());
        // An error envelope has success false, a code and a message, and no data field at all.
        EXPECT_FALSE(envelope.contains("data"));
    }
}

TEST_F(BackendApiTest, MissingOrWrongAppHeadersGetInvalidParam)
{
    const std::string token = signIn();
    // Each case removes one header from the valid set (an empty drop removes none) and then adds
    // any listed extras.
    struct Case {
        const char *name;
        const char *drop;
        std::vector<std::pair<std::string, std::string>> add;
    };
    // "Content-type" still removes the "Content-Type" that appHeaders set, because httplib
    // compares header names without regard to case. The last case keeps the valid content type and
    // adds a second copy, so even a duplicate correct value is refused.
    for (const Case &c : {Case{"no version", "X-App-Version", {}},
                          Case{"no build", "X-App-Build", {}},
                          Case{"no content type", "Content-type", {}},
                          Case{"text content type", "Content-type", {{"Content-Type", "text/plain"}}},
                          Case{"two content types", "", {{"Content-Type", "application/json"}}}}) {
        SCOPED_TRACE(c.name);
        httplib::Headers headers = appHeaders(token);
        if (*c.drop)
            headers.erase(c.drop);
        // insert adds a value next to any existing one with the same name, which is how the
        // two-content-types case is built.
        for (const auto &h : c.add)
            headers.insert(h);
        auto res = backendClient()->Get("/api/v1/menus", headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        EXPECT_EQ(object(res->body).value("code"), "invalid_param");
    }
}

TEST_F(BackendApiTest, EveryErrorCodeIsReachableThroughTheSwitch)
{
    const std::string token = signIn();
    // Pins the number of codes at 13, so adding a code means updating this count and the loop then
    // covers the new code too.
    ASSERT_EQ(FakeBackend::errorCodes().size(), 13u);
    for (const std::string &code : FakeBackend::errorCodes()) {
        SCOPED_TRACE("code '" + code + "'");
        // When no status is given, the answer uses defaultStatusForCode for that code.
        server.setEndpointError("aiModels", code, "Message for " + code);
        auto res = backendClient()->Get("/api/v1/ai/models", appHeaders(token));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, FakeBackend::defaultStatusForCode(code));
        const QJsonObject envelope = object(res->body);
        EXPECT_EQ(envelope.value("success"), QJsonValue(false));
        EXPECT_EQ(envelope.value("code").toString().toStdString(), code);
        EXPECT_EQ(envelope.value("message").toString().toStdString(), "Message for " + code);
    }
    // Unknown or differently cased codes go out as given, with the status asked for.
    server.setEndpointError("userPlan", "Login_Required", "case differs", 429);
    auto res = backendClient()->Get("/api/v1/user-plan", appHeaders(token));
    EXPECT_EQ(res->status, 429);
    EXPECT_EQ(object(res->body).value("code"), "Login_Required");
    // Other endpoints are untouched, and clearing restores the normal answer.
    EXPECT_EQ(backendClient()->Get("/api/v1/menus", appHeaders(token))->status, 200);
    server.clearEndpointOverrides();
    EXPECT_EQ(backendClient()->Get("/api/v1/ai/models", appHeaders(token))->status, 200);
}

TEST_F(BackendApiTest, RawOverrideSendsTheBodyUnchanged)
{
    const std::string token = signIn();
    EndpointOverride raw;
    // A Raw override skips the JSON envelope: the status, body and content type are sent exactly
    // as set.
    raw.kind = EndpointOverride::Kind::Raw;
    raw.status = 502;
    raw.body = "<html><body>Bad gateway</body></html>";
    raw.contentType = "text/html";
    server.setEndpointOverride("launcherMenus", raw);
    auto res = backendClient()->Get("/api/v1/menus", appHeaders(token));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 502);
    EXPECT_EQ(res->body, raw.body);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html");
}

TEST_F(BackendApiTest, UserPlanFollowsTheSignedInUser)
{
    // Each call signs in the given user again and returns that user's plan data.
    auto plan = [&](const char *email) {
        auto res = backendClient()->Get("/api/v1/user-plan", appHeaders(signIn(email)));
        EXPECT_EQ(res->status, 200);
        return object(res->body).value("data").toObject();
    };
    // The free plan has no subscription, and the fixture gives it 12 basic-model queries.
    const QJsonObject free = plan("test@quorbel.app");
    EXPECT_EQ(free.value("isFreePlan"), QJsonValue(true));
    EXPECT_FALSE(free.contains("subscription"));
    EXPECT_TRUE(free.value("product").toObject().value("description").isString());
    EXPECT_EQ(free.value("basicModelUsage").toObject().value("queries").toInt(), 12);

    const QJsonObject pro = plan("pro@quorbel.app");
    EXPECT_EQ(pro.value("isFreePlan"), QJsonValue(false));
    EXPECT_TRUE(pro.value("prices").isObject());
    EXPECT_TRUE(pro.value("prices").toObject().value("metadata").isString());
    EXPECT_EQ(pro.value("product").toObject().value("quota").toObject().value("basicModel")
                  .toObject().value("queries").toInt(),
              -1);
}

TEST_F(BackendApiTest, FeedbackIsCheckedAndAnsweredWithoutData)
{
    const std::string token = signIn();
    // The recorded body must match the sent bytes exactly, and the success answer has no data
    // field.
    auto res = backendClient()->Post("/api/v1/feedbacks", postHeaders(token),
                                     R"({"rating":4.5,"content":"Works well"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(object(res->body).value("success"), QJsonValue(true));
    EXPECT_FALSE(object(res->body).contains("data"));
    EXPECT_EQ(server.recordedRequests("sendFeedback").at(0).body,
              R"({"rating":4.5,"content":"Works well"})");

    // A rating sent as a string fails the check with invalid_param.
    auto bad = backendClient()->Post("/api/v1/feedbacks", postHeaders(token),
                                     R"({"rating":"4","content":"x"})", "application/json");
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(object(bad->body).value("code"), "invalid_param");
}

TEST_F(BackendApiTest, AnalysisClassifiesTextAndRefusesMoreThan500Characters)
{
    const std::string token = signIn();
    struct Case {
        QString text;
        const char *type;
        bool canGenerateCode;
    };
    // Each repetition is two code points outside the Basic Multilingual Plane. 500 repetitions
    // make 1000 code points and 2000 QString units, and must still be accepted, so the 500 limit
    // does not count code points or UTF-16 units.
    const QString fiveHundredEmoji = QString::fromUtf8("\U0001F44D\U0001F3FD").repeated(500);
    // A request to write code is classified as text but allows code generation. Real C or Python
    // source counts as code, a URL to an image counts as image, and text that is only whitespace
    // counts as none.
    for (const Case &c : {Case{"Thanks for the quick reply, see you on Monday.", "text", false},
                          Case{"Write a function that sorts a list of names", "text", true},
                          Case{"int main() {\n    return 0;\n}", "code", true},
                          Case{"def greet(name):\n    print(name)", "code", true},
                          Case{"https://example.org/cat.png", "image", false},
                          Case{"   \n ", "none", false},
                          Case{fiveHundredEmoji, "text", false}}) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        auto res = backendClient()->Post("/api/v1/ai/analyze-context-data", postHeaders(token),
                                         json({{"text", c.text}}), "application/json");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        const QJsonObject data = object(res->body).value("data").toObject();
        EXPECT_EQ(data.value("type").toString().toStdString(), c.type);
        EXPECT_EQ(data.value("canGenerateCode").toBool(), c.canGenerateCode);
    }
    // 501 ASCII characters are one over the limit and get 413 with content_length_limit_exceeded.
    auto tooLong = backendClient()->Post("/api/v1/ai/analyze-context-data", postHeaders(token),
                                         json({{"text", QString(501, 'a')}}), "application/json");
    EXPECT_EQ(tooLong->status, 413);
    EXPECT_EQ(object(tooLong->body).value("code"), "content_length_limit_exceeded");
}

}  // namespace
}  // namespace fakebackend::test
