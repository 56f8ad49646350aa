// The backend client against the fake backend: what each endpoint sends, how answers and
// errors come back, and that nothing but the test CA is trusted.
#include "support/FakeBackendServer.h"

#include "BuildConfig.h"
#include "core/Constants.h"
#include "core/Network.h"
#include "context/ContextDataAnalysisResult.h"
#include "data/LauncherMenu.h"
#include "data/AIModel.h"
#include "data/PromptTemplate.h"
#include "settings/UserPlan.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

namespace {

class BackendClient : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test before its body runs when the fake backend did not start, so
    // a dead server is reported once here instead of as a string of client failures.
    void SetUp() override { ASSERT_TRUE(backend.started()); }

    // Returns the single request the fake recorded under this endpoint name. Any other count is a
    // non-fatal failure tagged with the name. With none, a default-constructed RecordedRequest
    // comes back, so the caller's field checks fail instead of reading an empty list. With two or
    // more, the first is used.
    fakebackend::RecordedRequest onlyRequest(const std::string& endpoint)
    {
        const auto requests = backend.server.recordedRequests(endpoint);
        EXPECT_EQ(requests.size(), 1u) << endpoint;
        return requests.empty() ? fakebackend::RecordedRequest{} : requests.front();
    }

    // One fresh server per test. Tests change its token, per-endpoint errors and overrides, then
    // read back what it recorded.
    FakeBackendServer backend;
};

TEST_F(BackendClient, TestBuildsTalkToLocalhostOverHttps)
{
    const QUrl url = baseURL();
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    // An empty path shows the base URL is only scheme, host and port; the /api/v1 prefix seen in
    // the cases below belongs to the endpoint paths.
    EXPECT_EQ(url.path(), QString());
    EXPECT_EQ(url.port(), backend.server.backendPort());
    qunsetenv("QUORBEL_BACKEND_PORT");
    EXPECT_EQ(baseURL().toString(), QStringLiteral("https://127.0.0.1:3000"));
    qputenv("QUORBEL_BACKEND_PORT", QByteArray::number(backend.server.backendPort()));
}

TEST_F(BackendClient, EveryEndpointSendsItsMethodPathHeadersAndBody)
{
    // name is the key the fake server records the request under. A body of nullopt means the
    // request must go out with an empty body.
    struct Case {
        QuorbelService endpoint;
        std::string name;
        std::string method;
        std::string path;
        std::optional<QJsonObject> body;
    };
    // The feedback text holds quotes and a non-ASCII check mark, so JSON escaping and UTF-8 are
    // both exercised. The body is compared after parsing, so key order and escaping style do not
    // matter, only content.
    const Case cases[] = {
        {QuorbelService::sendFeedback(4.5, QStringLiteral("Nice \"app\" ✓")), "sendFeedback", "POST", "/api/v1/feedbacks",
         QJsonObject{{QStringLiteral("rating"), 4.5}, {QStringLiteral("content"), QStringLiteral("Nice \"app\" ✓")}}},
        {QuorbelService::analyzeContextData(QStringLiteral("int main() {}")), "analyzeContextData", "POST",
         "/api/v1/ai/analyze-context-data", QJsonObject{{QStringLiteral("text"), QStringLiteral("int main() {}")}}},
        {QuorbelService::promptTemplates(), "promptTemplates", "GET", "/api/v1/ai/prompt-templates", std::nullopt},
        {QuorbelService::aiModels(), "aiModels", "GET", "/api/v1/ai/models", std::nullopt},
        {QuorbelService::launcherMenus(), "launcherMenus", "GET", "/api/v1/menus", std::nullopt},
        {QuorbelService::userPlan(), "userPlan", "GET", "/api/v1/user-plan", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = FakeBackendServer::send(c.endpoint);
        // send yields an optional outcome. The assertion needs both that an outcome exists and
        // that it succeeded before value() is read.
        ASSERT_TRUE(outcome && outcome->isSuccess());
        EXPECT_EQ(outcome->value().statusCode, 200);
        const auto request = onlyRequest(c.name);
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.query, "");
        // Content-Type must appear exactly once, on the GET requests without a body as well.
        EXPECT_EQ(request.headerCount("Content-Type"), 1u);
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        // The bearer value is whatever the fixture's token holds at send time; later tests change
        // or clear it to see the header follow.
        EXPECT_EQ(request.header("Authorization"), "Bearer " + backend.token.toStdString());
        EXPECT_EQ(request.header("X-App-Version"), appVersion().toStdString());
        EXPECT_EQ(request.header("X-App-Build"), appBuild().toStdString());
        if (c.body) {
            const QJsonDocument sent = QJsonDocument::fromJson(QByteArray::fromStdString(request.body));
            EXPECT_EQ(sent.object(), *c.body);
            // A raw newline anywhere in the body would mean indented JSON, so the body must be in
            // compact form.
            EXPECT_EQ(request.body.find('\n'), std::string::npos) << "bodies are compact";
        } else {
            EXPECT_EQ(request.body, "");
        }
    }
}

TEST_F(BackendClient, AnswersDecodeIntoTheirRecords)
{
    const auto models = FakeBackendServer::fetch<QList<AIModel>>(QuorbelService::aiModels());
    ASSERT_TRUE(models && models->isSuccess());
    EXPECT_FALSE(models->value().isEmpty());
    const auto templates = FakeBackendServer::fetch<QList<PromptTemplate>>(QuorbelService::promptTemplates());
    ASSERT_TRUE(templates && templates->isSuccess());
    EXPECT_FALSE(templates->value().isEmpty());
    const auto menus = FakeBackendServer::fetch<QList<LauncherMenu>>(QuorbelService::launcherMenus());
    ASSERT_TRUE(menus && menus->isSuccess());
    EXPECT_FALSE(menus->value().isEmpty());
    const auto plan = FakeBackendServer::fetch<UserPlan>(QuorbelService::userPlan());
    ASSERT_TRUE(plan && plan->isSuccess());
    EXPECT_TRUE(plan->value().isFreePlan);
    const auto analysis = FakeBackendServer::fetch<ContextDataAnalysisResult>(
        QuorbelService::analyzeContextData(QStringLiteral("Some plain words.")));
    ASSERT_TRUE(analysis && analysis->isSuccess());
    const auto feedback = FakeBackendServer::fetch<VoidData>(QuorbelService::sendFeedback(5, QStringLiteral("ok")));
    ASSERT_TRUE(feedback && feedback->isSuccess());
}

TEST_F(BackendClient, ProUsersGetTheirOwnPlan)
{
    // issueSession returns an optional session for another account. Swapping its access token into
    // the fixture makes the next request run as that user, whose plan must carry a subscription.
    const auto pro = backend.server.issueSession("pro@quorbel.app");
    ASSERT_TRUE(pro);
    backend.token = QString::fromStdString(pro->accessToken);
    const auto plan = FakeBackendServer::fetch<UserPlan>(QuorbelService::userPlan());
    ASSERT_TRUE(plan && plan->isSuccess());
    EXPECT_FALSE(plan->value().isFreePlan);
    ASSERT_TRUE(plan->value().subscription);
}

TEST_F(BackendClient, EveryServerErrorCodeArrivesWithItsMessageWhateverTheStatus)
{
    for (const std::string& raw : fakebackend::FakeBackend::errorCodes()) {
        SCOPED_TRACE(raw);
        // Both statuses, 200 included, must still end in failure: an error envelope wins over the
        // HTTP status.
        for (int status : {0, 200}) {
            backend.server.setEndpointError("aiModels", raw, "message for " + raw, status);
            const auto result = FakeBackendServer::fetch<QList<AIModel>>(QuorbelService::aiModels());
            ASSERT_TRUE(result && !result->isSuccess());
            ASSERT_TRUE(result->error().serverError());
            EXPECT_EQ(result->error().serverError()->code, ServerAPIError::codeOrOther(QString::fromStdString(raw)));
            EXPECT_EQ(ServerAPIError::rawValue(result->error().serverError()->code), QString::fromStdString(raw));
            EXPECT_EQ(result->error().serverError()->message, QString::fromStdString("message for " + raw));
        }
    }
    // codeOrOther must give other for this string. An unrecognised code still arrives as a server
    // error with a 429 status, not as a decoding failure.
    backend.server.setEndpointError("analyzeContextData", "Quota_Exceeded", "M", 429);
    const auto analysis = FakeBackendServer::fetch<ContextDataAnalysisResult>(QuorbelService::analyzeContextData(QStringLiteral("x")));
    ASSERT_TRUE(analysis && !analysis->isSuccess() && analysis->error().serverError());
    EXPECT_EQ(analysis->error().serverError()->code, ServerAPIError::Code::other);
}

TEST_F(BackendClient, LongTextsAreRefusedByTheAnalysis)
{
    const auto result = FakeBackendServer::fetch<ContextDataAnalysisResult>(
        QuorbelService::analyzeContextData(QString(501, QLatin1Char('a'))));
    ASSERT_TRUE(result && !result->isSuccess() && result->error().serverError());
    EXPECT_EQ(result->error().serverError()->code, ServerAPIError::Code::contentLengthLimitExceeded);
}

TEST_F(BackendClient, SignedOutRequestsCarryNoBearerTokenAndAreRefused)
{
    // With the token cleared the fake answers loginRequired. onlyRequest then also shows the
    // client made exactly one attempt.
    backend.token.clear();
    const auto result = FakeBackendServer::fetch<UserPlan>(QuorbelService::userPlan());
    ASSERT_TRUE(result && !result->isSuccess() && result->error().serverError());
    EXPECT_EQ(result->error().serverError()->code, ServerAPIError::Code::loginRequired);
    const auto request = onlyRequest("userPlan");
    EXPECT_EQ(request.header("Authorization"), "");
}

TEST_F(BackendClient, RawAnswersThatAreNoEnvelopeAreDecodingErrors)
{
    // Each case replaces the launcherMenus answer with raw bytes. All must be decoding errors,
    // even the 502 HTML page, so a body that is not an envelope is not turned into a server error
    // by its status. The 4 MiB run of '{' cannot parse, and the last case lacks the success field.
    const struct {
        const char* name;
        int status;
        std::string body;
        std::string contentType;
    } cases[] = {
        {"HTML error page", 502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"},
        {"empty 200", 200, "", "application/json"},
        {"huge body", 200, std::string(4 * 1024 * 1024, '{'), "application/json"},
        {"envelope without success", 200, R"({"data": []})", "application/json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakebackend::EndpointOverride raw;
        raw.kind = fakebackend::EndpointOverride::Kind::Raw;
        raw.status = c.status;
        raw.body = c.body;
        raw.contentType = c.contentType;
        backend.server.setEndpointOverride("launcherMenus", raw);
        const auto result = FakeBackendServer::fetch<QList<LauncherMenu>>(QuorbelService::launcherMenus());
        ASSERT_TRUE(result && !result->isSuccess());
        EXPECT_EQ(result->error().kind(), APIError::Kind::decoding);
    }
}

TEST_F(BackendClient, ANoAnswerIsATransportError)
{
    // The port is read before stop(), and the variable is pinned to it, so the request goes to a
    // port nothing listens on. The result must be a transport error with a real network error and
    // a readable description.
    const int port = backend.server.backendPort();
    backend.server.stop();
    qputenv("QUORBEL_BACKEND_PORT", QByteArray::number(port));
    const auto result = FakeBackendServer::fetch<QList<AIModel>>(QuorbelService::aiModels());
    ASSERT_TRUE(result && !result->isSuccess());
    EXPECT_EQ(result->error().kind(), APIError::Kind::transport);
    EXPECT_NE(result->error().networkError(), QNetworkReply::NoError);
    EXPECT_FALSE(result->error().localizedDescription().isEmpty());
}

TEST_F(BackendClient, TheRequestClosureCanBoundAHangingRequest)
{
    // A Hang override never answers. The closure passed to send edits the QNetworkRequest before
    // it goes out. A 300 ms transfer timeout makes Qt abort the idle request, giving a transport
    // error instead of a test that waits forever.
    fakebackend::EndpointOverride hang;
    hang.kind = fakebackend::EndpointOverride::Kind::Hang;
    backend.server.setEndpointOverride("analyzeContextData", hang);
    const auto outcome = FakeBackendServer::send(QuorbelService::analyzeContextData(QStringLiteral("x")),
                                                 [](QNetworkRequest& request) { request.setTransferTimeout(300); });
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->isSuccess());
    EXPECT_EQ(outcome->error().kind(), APIError::Kind::transport);
}

// A server whose certificate comes from another CA must be refused: the client trusts the
// build's test CA, nothing else, and never ignores TLS errors.
TEST(BackendClientTls, AServerSignedByAnotherAuthorityIsRefused)
{
    QTemporaryDir otherCa;
    ASSERT_TRUE(otherCa.isValid());
    QProcess make;
    // The build's certificate script writes a separate CA and server certificate into the
    // temporary directory. It has 60 s, and on a non-zero exit its stderr is printed.
    make.start(QStringLiteral("sh"), {QStringLiteral(FAKE_BACKEND_CERT_SCRIPT), otherCa.path()});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    fakebackend::Options options;
    options.tlsDir = otherCa.path().toStdString();
    fakebackend::FakeBackend impostor(options);
    std::string error;
    ASSERT_TRUE(impostor.start(&error)) << error;
    qputenv("QUORBEL_BACKEND_PORT", QByteArray::number(impostor.backendPort()));
    const auto outcome = FakeBackendServer::send(QuorbelService::aiModels());
    // The variable is cleared before any ASSERT below can return early, so no later test inherits
    // the impostor's port.
    qunsetenv("QUORBEL_BACKEND_PORT");
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->isSuccess());
    EXPECT_EQ(outcome->error().kind(), APIError::Kind::transport);
    EXPECT_EQ(outcome->error().networkError(), QNetworkReply::SslHandshakeFailedError);
    // No recorded request shows the handshake failed before any HTTP request reached the impostor.
    EXPECT_TRUE(impostor.recordedRequests("aiModels").empty());
    impostor.stop();
}

// The trust of every request is one authority, not a parsed list of all the system's (which
// Qt keeps for as long as the program runs, about 2 MB); the backend is reached with it.
TEST_F(BackendClient, RequestsTrustTheOneAuthorityTheyNeedAndVerifyThePeer)
{
    // network::request builds the QNetworkRequest for a URL. Its SSL configuration must verify the
    // peer.
    const QSslConfiguration trust = network::request(baseURL()).sslConfiguration();
    EXPECT_EQ(trust.peerVerifyMode(), QSslSocket::VerifyPeer);
    const QList<QSslCertificate> testAuthority =
        QSslCertificate::fromPath(QString::fromStdString(fakebackend::FakeBackend::defaultCaPath()));
    ASSERT_EQ(testAuthority.size(), 1);
    // List equality means the trusted CAs are exactly the one test certificate, with no system
    // authorities added. The fetch below then shows that this one authority is enough to reach the
    // fake backend.
    EXPECT_EQ(trust.caCertificates(), testAuthority);
    const auto models = FakeBackendServer::fetch<QList<AIModel>>(QuorbelService::aiModels());
    ASSERT_TRUE(models);
    EXPECT_TRUE(models->isSuccess());
}

} // namespace
