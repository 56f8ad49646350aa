// The chat client and sessions against the fake gateway, over real HTTPS.

#include "support/Eventually.h"
#include "FakeBackend.h"
#include "support/FakeBackendServer.h"
#include "llm/CommandChatSession.h"
#include "llm/CommandStreamChatSession.h"
#include "llm/NetworkChatClient.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QTest>

using fakebackend::FakeBackend;
using fakebackend::StreamScenario;

namespace {

// The model every command here is sent with: its first field goes out as the provider header and
// its third, gpt-4o-mini, as the body's model field, as the first streamed test checks.
const AIModel miniModel{QStringLiteral("OpenAI"), QStringLiteral("GPT-4o"), QStringLiteral("gpt-4o-mini"),
                        QStringLiteral("GPT-4o mini"), QStringLiteral("i"), QStringLiteral("basic")};

// Shares one HTTPS backend across the suite and resets it before each test, so each test starts
// with no recorded requests. Each test builds its own sessions, whose clients the factory below
// points at that backend.
class GatewayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Started once for the whole suite; the token is copied so that a test can change its own
        // accessToken without touching the suite's value.
        fixture = new FakeBackendServer;
        ASSERT_TRUE(fixture->started());
        backend = &fixture->server;
        ASSERT_FALSE(fixture->token.isEmpty());
        token = fixture->token;
    }
    static void TearDownTestSuite()
    {
        // The static pointer is cleared before the server is deleted, so nothing can read a
        // dangling backend afterwards.
        backend = nullptr;
        delete fixture;
        fixture = nullptr;
    }
    void SetUp() override { backend->reset(); }

    // Targets the local backend port with the current accessToken and timeout, adds the provider
    // as an extra header, and replaces the CA list with the backend's certificate so TLS
    // verification succeeds against the test server.
    ChatClientConfiguration configuration(const QString& provider) const
    {
        ChatClientConfiguration c;
        c.accessToken = accessToken;
        c.host = QStringLiteral("127.0.0.1");
        c.port = backend->backendPort();
        c.timeout = timeout;
        c.extraHeaders.append({QByteArrayLiteral("provider"), provider.toUtf8()});
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(FakeBackend::defaultCaPath())));
        c.sslConfiguration = ssl;
        return c;
    }

    ChatClientFactory factory()
    {
        // The lambda captures this, so each client reads accessToken and timeout as they are when
        // the request is made, not when the factory was set; clientsMade counts one client per
        // request.
        return [this](const QString& provider) {
            ++clientsMade;
            return std::make_shared<NetworkChatClient>(configuration(provider));
        };
    }

    CommandPtr command(const QString& text) const
    {
        // An Explain template with the system text "Explain briefly."; the given text goes in as
        // the command's data and so ends up in the user prompt.
        const PromptTemplate t{QStringLiteral("explain"), QStringLiteral("Explain briefly."), QStringLiteral("Explain:"),
                               false, {}, false, {}};
        return Command::make(QStringLiteral("Explain"), t, {.data = text, .chosenModel = miniModel});
    }

    // The backend's normal answer repeats the user prompt after "echo: ", so this is the whole
    // expected answer.
    static QString echoOf(const CommandPtr& c) { return QStringLiteral("echo: ") + *c->userPrompt(); }

    void waitUntilFinished(const StreamChatSession& session)
    {
        // qWaitFor keeps the event loop running while it waits, so network replies get processed
        // in the meantime.
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.isFinished(); }, eventually::patienceMs));
    }

    fakebackend::RecordedRequest onlyRequest() const
    {
        // Exactly one chat completion request is expected since the last reset. With none, an
        // empty RecordedRequest comes back, so the callers' checks fail instead of reading past
        // the end.
        const auto requests = backend->recordedRequests("chatCompletions");
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? fakebackend::RecordedRequest{} : requests.back();
    }

    static inline FakeBackendServer* fixture = nullptr;
    static inline FakeBackend* backend = nullptr;
    static inline QString token;
    // Per-test copy of the token; clearing it signs this test out without changing the suite's
    // token.
    QString accessToken = token;
    // Read at each client creation, so lowering it in the middle of a test affects only later
    // requests.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // Incremented by the factory, one per client made.
    int clientsMade = 0;
};

QJsonObject bodyOf(const fakebackend::RecordedRequest& request)
{
    // A body that is not a JSON object gives an empty object, so the key checks then fail visibly.
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

} // namespace

TEST_F(GatewayTest, AStreamedCommandSendsTheExactRequestAndBuildsTheAnswer)
{
    // Empty provider and model: the command's chosen model supplies both, as the provider header
    // and the model field below show.
    CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
    session.setClientFactory(factory());
    // Non-ASCII data checks that UTF-8 text reaches the backend and comes back intact in the
    // echoed answer.
    const CommandPtr c = command(QStringLiteral("caf\u00e9 \u20ac text"));
    session.send(c);
    waitUntilFinished(session);

    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.headerCount("Content-Type"), 1u);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toStdString());
    EXPECT_EQ(request.header("provider"), "OpenAI");
    const QJsonObject body = bodyOf(request);
    // QJsonObject lists its keys sorted, so this pins exactly these three fields and no others.
    EXPECT_EQ(body.keys(), (QStringList{"messages", "model", "stream"}));
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("gpt-4o-mini"));
    EXPECT_EQ(body.value("stream"), QJsonValue(true));
    // A streamed request sends an empty assistant message after the system and user messages; the
    // plain request further down sends only two.
    const QJsonArray expectedMessages{QJsonObject{{"role", "system"}, {"content", "Explain briefly."}},
                                      QJsonObject{{"role", "user"}, {"content", *c->userPrompt()}},
                                      QJsonObject{{"role", "assistant"}, {"content", ""}}};
    EXPECT_EQ(body.value("messages").toArray(), expectedMessages);

    EXPECT_FALSE(session.error().has_value()) << session.error()->description().toStdString();
    const auto& messages = session.conversation()->messages();
    // System, user and assistant: the answer lands in the third message, which is no longer a
    // placeholder, rather than in a fourth.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages.last()->content(), echoOf(c));
    // The answer message takes the completion id that the backend sent.
    EXPECT_TRUE(messages.last()->id().startsWith(QStringLiteral("chatcmpl-fake-")));
    EXPECT_FALSE(messages.last()->isPlaceholderMessage());
}

TEST_F(GatewayTest, EveryWellFormedStreamShapeGivesTheSameAnswer)
{
    // Each scenario is a well-formed wire shape of the same answer, and each must decode to the
    // full echo without error.
    for (StreamScenario scenario : {StreamScenario::Normal, StreamScenario::Split, StreamScenario::Comments,
                                    StreamScenario::CrlfLineEnds, StreamScenario::UsageOnly}) {
        SCOPED_TRACE(fakebackend::streamScenarioName(scenario));
        backend->setStreamScenario(scenario);
        // A new session and conversation per scenario, so no answer carries over into the next.
        CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        const CommandPtr c = command(QStringLiteral("\u00fcber na\u00efve \U0001F600 words"));
        session.send(c);
        waitUntilFinished(session);
        EXPECT_FALSE(session.error().has_value());
        EXPECT_EQ(session.conversation()->messages().last()->content(), echoOf(c));
    }
}

TEST_F(GatewayTest, StreamFailures)
{
    // One error serves every block below: both the mid-stream error object and the error body
    // carry this code and message.
    fakebackend::ChatError quota;
    quota.code = "free_quota_exceeded";
    quota.message = "Free requests used up.";
    backend->setChatError(quota);

    {
        SCOPED_TRACE("an error object in the middle of the stream");
        backend->setStreamScenario(StreamScenario::MidStreamError);
        CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        const CommandPtr c = command(QStringLiteral("one two three four"));
        session.send(c);
        waitUntilFinished(session);
        ASSERT_TRUE(session.error().has_value());
        ASSERT_TRUE(session.error()->completionError().has_value());
        EXPECT_EQ(session.error()->completionError()->code, QStringLiteral("free_quota_exceeded"));
        EXPECT_EQ(session.error()->completionError()->message, QStringLiteral("Free requests used up."));
        // The text received before the error stays in the message: a non-empty start of the echo,
        // shorter than the whole.
        const QString partial = session.conversation()->messages().last()->content();
        EXPECT_FALSE(partial.isEmpty());
        EXPECT_TRUE(echoOf(c).startsWith(partial));
        EXPECT_NE(partial, echoOf(c));
    }
    {
        SCOPED_TRACE("a plain error body answering the streamed request");
        backend->setStreamScenario(StreamScenario::ErrorBody);
        CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        session.send(command(QStringLiteral("text")));
        waitUntilFinished(session);
        ASSERT_TRUE(session.error().has_value());
        ASSERT_EQ(session.error()->kind(), ChatError::Kind::completion) << session.error()->description().toStdString();
        // The type is filled in by the backend; only the code and message were set above.
        EXPECT_EQ(session.error()->completionError()->type, QStringLiteral("quorbel"));
        EXPECT_EQ(session.error()->completionError()->code, QStringLiteral("free_quota_exceeded"));
        // No content arrived, so the assistant message stays a placeholder.
        EXPECT_TRUE(session.conversation()->messages().last()->isPlaceholderMessage());
    }
    {
        SCOPED_TRACE("the connection drops in the middle of an event");
        backend->setStreamScenario(StreamScenario::EarlyClose);
        CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        const CommandPtr c = command(QStringLiteral("alpha beta gamma"));
        session.send(c);
        waitUntilFinished(session);
        ASSERT_TRUE(session.error().has_value());
        EXPECT_EQ(session.error()->kind(), ChatError::Kind::transport) << session.error()->description().toStdString();
        // A dropped connection is a transport error, and the text decoded before the drop, here
        // "echo:", is kept.
        EXPECT_EQ(session.conversation()->messages().last()->content(), QStringLiteral("echo:"));
    }
    {
        SCOPED_TRACE("a gateway refusal of an unknown provider");
        backend->setStreamScenario(StreamScenario::Normal);
        CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        // Only the provider differs from the working model, so the refusal comes from the provider
        // header alone.
        AIModel unknown = miniModel;
        unknown.provider = QStringLiteral("Nobody");
        // No system text, so only a user message goes out.
        const PromptTemplate t{QStringLiteral("t"), std::nullopt, QStringLiteral("Go."), false, {}, false, {}};
        session.send(Command::make(QStringLiteral("Go"), t, {.chosenModel = unknown}));
        waitUntilFinished(session);
        ASSERT_TRUE(session.error().has_value());
        ASSERT_TRUE(session.error()->completionError().has_value());
        EXPECT_EQ(session.error()->completionError()->code, QStringLiteral("provider_not_found"));
    }
}

TEST_F(GatewayTest, CancelAndTimeoutOfAStreamAreToldApart)
{
    backend->setStreamScenario(StreamScenario::Hang);
    {
        CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        session.send(command(QStringLiteral("text")));
        // Cancels only after the request has reached the backend, so the cancel interrupts a
        // request in flight rather than one not yet sent.
        ASSERT_TRUE(QTest::qWaitFor([] { return !backend->recordedRequests("chatCompletions").empty(); }, eventually::patienceMs));
        session.cancel();
        // isCanceled already holds right after cancel, before the session has finished.
        EXPECT_TRUE(session.isCanceled());
        waitUntilFinished(session);
        EXPECT_FALSE(session.isReceiving());
        ASSERT_TRUE(session.error().has_value());
        // A cancelled stream ends with an error that isCancellation recognises.
        EXPECT_TRUE(session.error()->isCancellation());
    }
    {
        // Reaches the client made for the next session; the Hang scenario never answers, so this
        // timeout fires after 300 ms.
        timeout = std::chrono::milliseconds(300);
        CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        session.send(command(QStringLiteral("text")));
        waitUntilFinished(session);
        // A timeout is told apart from a cancel by isCanceled and by the timedOut kind.
        EXPECT_FALSE(session.isCanceled());
        ASSERT_TRUE(session.error().has_value());
        EXPECT_EQ(session.error()->kind(), ChatError::Kind::timedOut);
    }
}

TEST_F(GatewayTest, APlainCommandSendsTheExactRequestAndJoinsTheAnswer)
{
    CommandChatSession session(QString(), QString(), std::make_shared<Conversation>());
    session.setClientFactory(factory());
    const CommandPtr c = command(QStringLiteral("some text"));
    std::optional<ChatResult<QString>> received;
    // The callback gets the whole answer joined into one result.
    session.send(c, [&](const ChatResult<QString>& result) { received = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, eventually::patienceMs));
    ASSERT_TRUE(received->isSuccess()) << received->error().description().toStdString();
    EXPECT_EQ(received->value(), echoOf(c));
    // By the time the callback has run, the session reports finished and no longer loading.
    EXPECT_TRUE(session.isFinished());
    EXPECT_FALSE(session.isLoading());

    const QJsonObject body = bodyOf(onlyRequest());
    EXPECT_EQ(body.keys(), (QStringList{"messages", "model", "stream"}));
    EXPECT_EQ(body.value("stream"), QJsonValue(false));
    EXPECT_EQ(body.value("messages").toArray().size(), 2); // no placeholder in a plain request
}

TEST_F(GatewayTest, PlainFailures)
{
    // Each run sets a scenario, sends through a new session and returns its result. A missing
    // callback becomes a decoding error, so the checks that follow fail with a message instead of
    // reading an empty optional.
    auto run = [&](StreamScenario scenario) {
        backend->setStreamScenario(scenario);
        CommandChatSession session(QString(), QString(), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        std::optional<ChatResult<QString>> received;
        session.send(command(QStringLiteral("a b")), [&](const ChatResult<QString>& result) { received = result; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, eventually::patienceMs));
        EXPECT_TRUE(session.isFinished());
        return received.value_or(ChatResult<QString>(ChatError::decoding(QStringLiteral("no answer"))));
    };
    // The Split scenario still succeeds, so how the body is cut into writes does not affect a
    // plain request.
    EXPECT_TRUE(run(StreamScenario::Split).isSuccess());

    const auto errorBody = run(StreamScenario::ErrorBody); // status 429, the body decides
    ASSERT_FALSE(errorBody.isSuccess());
    ASSERT_TRUE(errorBody.error().completionError().has_value());
    EXPECT_EQ(errorBody.error().completionError()->code, QStringLiteral("free_quota_exceeded"));

    const auto earlyClose = run(StreamScenario::EarlyClose);
    ASSERT_FALSE(earlyClose.isSuccess());
    // Only a completion error is ruled out for a dropped connection; the exact kind is left open.
    EXPECT_NE(earlyClose.error().kind(), ChatError::Kind::completion);

    // A 500 whose body is a valid completion is a success.
    fakebackend::EndpointOverride raw;
    raw.kind = fakebackend::EndpointOverride::Kind::Raw;
    raw.status = 500;
    raw.body = R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":"fine"}}]})";
    // The raw override answers instead of the scenario: the Normal scenario passed below is not
    // what gets served, as the "fine" answer proves.
    backend->setEndpointOverride("chatCompletions", raw);
    const auto status500 = run(StreamScenario::Normal);
    ASSERT_TRUE(status500.isSuccess()) << status500.error().description().toStdString();
    EXPECT_EQ(status500.value(), QStringLiteral("fine"));
}

TEST_F(GatewayTest, CancelOfAPlainRequestIsSilentAndItsTimeoutIsAFailure)
{
    backend->setStreamScenario(StreamScenario::Hang);
    CommandChatSession session(QString(), QString(), std::make_shared<Conversation>());
    session.setClientFactory(factory());
    int calls = 0;
    // Counts callback calls, to show that a cancel delivers none.
    session.send(command(QStringLiteral("x")), [&](const ChatResult<QString>&) { ++calls; });
    ASSERT_TRUE(QTest::qWaitFor([] { return !backend->recordedRequests("chatCompletions").empty(); }, eventually::patienceMs));
    session.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.isFinished(); }, eventually::patienceMs));
    // A cancelled plain request leaves no error and never calls back.
    EXPECT_FALSE(session.error().has_value());
    EXPECT_EQ(calls, 0);

    // The same session is reused; the new timeout reaches the next client because the factory
    // reads it when that client is made.
    timeout = std::chrono::milliseconds(300);
    std::optional<ChatResult<QString>> received;
    session.send(command(QStringLiteral("x")), [&](const ChatResult<QString>& result) { received = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, eventually::patienceMs));
    ASSERT_FALSE(received->isSuccess());
    EXPECT_EQ(received->error().kind(), ChatError::Kind::timedOut);
    // The new send cleared the earlier cancel, so a timeout does not show as cancelled.
    EXPECT_FALSE(session.isCanceled());
}

TEST_F(GatewayTest, EachRequestMakesItsOwnClientWithTheCurrentToken)
{
    CommandChatSession session(QString(), QString(), std::make_shared<Conversation>());
    session.setClientFactory(factory());
    bool done = false;
    session.send(command(QStringLiteral("x")), [&](const ChatResult<QString>&) { done = true; });
    // The first request uses the valid token; its result is not checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, eventually::patienceMs));

    // Signed out: the header is "Bearer " with nothing after it, and the gateway refuses.
    accessToken.clear();
    // A client made directly from the same configuration shows the exact header the session's next
    // client sends.
    EXPECT_EQ(NetworkChatClient(configuration(QStringLiteral("OpenAI"))).makeRequest().rawHeader("Authorization"),
              QByteArray("Bearer "));
    std::optional<ChatResult<QString>> received;
    session.send(command(QStringLiteral("x")), [&](const ChatResult<QString>& result) { received = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, eventually::patienceMs));
    // Two requests made two clients: the session does not keep its first client, so the cleared
    // token takes effect.
    EXPECT_EQ(clientsMade, 2);
    ASSERT_FALSE(received->isSuccess());
    ASSERT_TRUE(received->error().completionError().has_value());
    EXPECT_EQ(received->error().completionError()->code, QStringLiteral("login_required"));
}

#ifdef QUORBEL_ENV_TEST
// The standard client: base URL, TLS trust and token as the program itself makes them.
TEST_F(GatewayTest, TheStandardClientReachesTheTestGateway)
{
    // The session below has no factory set, so the port reaches its request only through this
    // variable; the old value is saved to put back.
    const QByteArray previousPort = qgetenv("QUORBEL_BACKEND_PORT");
    qputenv("QUORBEL_BACKEND_PORT", QByteArray::number(backend->backendPort()));
    fixture->token.clear(); // signed out
    CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
    session.send(command(QStringLiteral("text")));
    waitUntilFinished(session);
    // The token and the variable are restored before any assertion can end the test early.
    fixture->token = token;
    qputenv("QUORBEL_BACKEND_PORT", previousPort);

    // Nobody is signed in here: the gateway is reached over verified TLS and refuses.
    ASSERT_TRUE(session.error().has_value());
    ASSERT_TRUE(session.error()->completionError().has_value()) << session.error()->description().toStdString();
    // The refusal maps to the loginRequired backend code.
    EXPECT_EQ(session.error()->completionError()->backendCode(), ServerAPIError::Code::loginRequired);
    EXPECT_EQ(onlyRequest().header("provider"), "OpenAI");
}
#endif

namespace {

// A chunk as OpenAI-compatible gateways send it.
std::string chunkJson(const std::string& id, const std::string& delta, const std::string& extra = {})
{
    // Example: id c1 with delta {"content":"Hi"} gives
    // {"id":"c1","object":"chat.completion.chunk","created":1,"model":"gpt-4o-mini","choices":[{"index":0,"delta":{"content":"Hi"},"finish_reason":null}]}.
    // extra goes in just before the last brace, so it must start with a comma.
    return R"({"id":")" + id + R"(","object":"chat.completion.chunk","created":1,"model":"gpt-4o-mini","choices":[{"index":0,"delta":)" +
           delta + R"(,"finish_reason":null}])" + extra + "}";
}

std::string events(std::initializer_list<std::string> payloads)
{
    // Each payload becomes one event, "data: " then the payload and an empty line;
    // events({"[DONE]"}) gives "data: [DONE]\n\n".
    std::string stream;
    for (const std::string& payload : payloads)
        stream += "data: " + payload + "\n\n";
    return stream;
}

// A recorded answer as it arrived: here cut into three writes, so that blocks of a body are
// read apart.
std::vector<std::string> recorded(const std::string& body)
{
    // Under three bytes the body goes in one write, an empty body in none. Otherwise a 10-byte
    // body gives writes of 3, 3 and 4 bytes, the last taking the remainder.
    if (body.size() < 3)
        return body.empty() ? std::vector<std::string>{} : std::vector<std::string>{body};
    const size_t third = body.size() / 3;
    return {body.substr(0, third), body.substr(third, third), body.substr(2 * third)};
}

// The gateway answers the next chat requests with `body` as recorded, with this status and
// content type.
void serveRecorded(FakeBackend& backend, int status, const std::string& contentType, const std::string& body)
{
    // A Raw override serves this status, content type and the writes as given, in place of the
    // backend's own answer, until it is replaced.
    fakebackend::EndpointOverride raw;
    raw.kind = fakebackend::EndpointOverride::Kind::Raw;
    raw.status = status;
    raw.writes = recorded(body);
    raw.contentType = contentType;
    backend.setEndpointOverride("chatCompletions", raw);
}

// A proxy's HTML error page with CRLF line ends, served below with both a failing and a success
// status.
const std::string proxyPage = "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n\r\n<body>\r\n"
                              "<center><h1>502 Bad Gateway</h1></center>\r\n\r\n<hr><center>nginx</center>\r\n"
                              "</body>\r\n</html>\r\n";

// The failure an answer must end with.
struct ExpectedFailure {
    ChatError::Kind kind;
    // The status and status line are checked on every failure kind, including completion and
    // decoding errors.
    int status;
    QString statusLine;
    std::optional<QString> message = std::nullopt; // the gateway's error object: its message and code
    std::optional<QString> code = std::nullopt;
};

// Kind, status and status line are always checked; message and code only when the row expects an
// error object, and then the error must carry one.
void expectFailure(const ChatError& error, const ExpectedFailure& expected)
{
    EXPECT_EQ(error.kind(), expected.kind) << error.description().toStdString();
    EXPECT_EQ(error.httpStatus(), expected.status);
    EXPECT_EQ(error.statusLine(), expected.statusLine);
    if (expected.message) {
        ASSERT_TRUE(error.completionError().has_value());
        EXPECT_EQ(error.completionError()->message, expected.message);
        EXPECT_EQ(error.completionError()->code, expected.code);
    }
}

} // namespace

// Answers in the shapes real OpenAI-compatible gateways, and the proxies in front of them,
// send to a streamed request, replayed byte for byte: each reaches the user whole, or ends
// with exactly one error that names what went wrong.
TEST_F(GatewayTest, StreamedAnswersOfRealGatewayShapes)
{
    // Parts of one normal answer: a role chunk, two content chunks and a stop chunk without the
    // object or model fields.
    const std::string role = chunkJson("chatcmpl-1", R"({"role":"assistant","content":""})");
    const std::string hello = chunkJson("chatcmpl-1", R"({"content":"Hello"})");
    const std::string world = chunkJson("chatcmpl-1", R"({"content":", world"})");
    const std::string stop = R"({"id":"chatcmpl-1","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})";
    // An empty line sits inside this object, so it has to be read as one JSON document rather than
    // split on empty lines.
    const std::string errorObject =
        "{\n  \"error\": {\n    \"message\": \"Slow down.\",\n\n    \"type\": \"quorbel\",\n    \"param\": null,\n"
        "    \"code\": \"quota_exceeded\"\n  }\n}\n";
    struct Case {
        const char* name;
        int status;
        std::string contentType;
        std::string body;
        QString answer;                         // the last message's text
        std::optional<ExpectedFailure> failure; // none: the answer is a success
    };
    // Good rows all end with "Hello, world" or "Hello": trailers with another id, empty ids,
    // changing ids and lines the format ignores neither break nor repeat the text; nothing after
    // the first [DONE] counts, so " again" is dropped; an empty 200 stream succeeds with empty
    // text. A failing status without an error object is an httpStatus failure, an error object is
    // a completion failure even after "Hello", a numeric code 500 reads as "500", and an HTML page
    // with 200 is a decoding failure.
    const std::vector<Case> cases = {
        {"a trailer with another id whose choice has no delta", 200, "text/event-stream",
         events({role, hello, world, stop,
                 R"({"id":"cf-77","choices":[{"index":0,"finish_reason":"stop","content_filter_results":{"hate":{"filtered":false}}}]})",
                 "[DONE]"}),
         QStringLiteral("Hello, world"), std::nullopt},
        {"chunks with an empty id before and after the answer", 200, "text/event-stream",
         events({R"({"id":"","choices":[],"prompt_filter_results":[{"prompt_index":0}]})", role, hello, world,
                 R"({"id":"","choices":[{"index":0,"delta":null,"content_filter_results":{}}],"usage":{"total_tokens":9}})",
                 "[DONE]"}),
         QStringLiteral("Hello, world"), std::nullopt},
        {"the id changes after the first chunk", 200, "text/event-stream",
         events({chunkJson("chatcmpl-a", R"({"role":"assistant","content":"Hel"})"),
                 chunkJson("chatcmpl-b", R"({"content":"lo"})"), chunkJson("chatcmpl-c", R"({"content":", world"})"),
                 "[DONE]"}),
         QStringLiteral("Hello, world"), std::nullopt},
        {"lines the event-stream format ignores", 200, "text/event-stream; charset=utf-8",
         "retry: 3000\nfoo: bar\n\n: keep-alive\nevent: message\nid: 1\ndata: " + hello +
             "\nx-request-id: 42\n\nheartbeat\n\n" + R"({"note": "not an event"})" + "\n\ndata: " + world +
             "\nfoo:bar\n\ndata: [DONE]\n\n",
         QStringLiteral("Hello, world"), std::nullopt},
        {"an HTML error page from a proxy", 502, "text/html", proxyPage, QString(),
         ExpectedFailure{ChatError::Kind::httpStatus, 502, QStringLiteral("502 Bad Gateway")}},
        {"an error text labelled as an event stream", 503, "text/event-stream",
         "upstream connect error or disconnect/reset before headers.\n\nreset reason: overflow\n", QString(),
         ExpectedFailure{ChatError::Kind::httpStatus, 503, QStringLiteral("503 Service Unavailable")}},
        {"a bare text", 500, "text/plain", "Internal Server Error", QString(),
         ExpectedFailure{ChatError::Kind::httpStatus, 500, QStringLiteral("500 Internal Server Error")}},
        {"a failing status with an empty body", 429, "text/event-stream", "", QString(),
         ExpectedFailure{ChatError::Kind::httpStatus, 429, QStringLiteral("429 Too Many Requests")}},
        {"a failing status with only blank lines", 503, "text/event-stream", "\n\n", QString(),
         ExpectedFailure{ChatError::Kind::httpStatus, 503, QStringLiteral("503 Service Unavailable")}},
        {"the gateway's error object, pretty-printed", 429, "application/json", errorObject, QString(),
         ExpectedFailure{ChatError::Kind::completion, 429, QStringLiteral("429 Too Many Requests"),
                         QStringLiteral("Slow down."), QStringLiteral("quota_exceeded")}},
        {"an error object whose code is a number", 500, "text/event-stream",
         R"({"error":{"message":"The server had an error.","type":"server_error","param":null,"code":500}})", QString(),
         ExpectedFailure{ChatError::Kind::completion, 500, QStringLiteral("500 Internal Server Error"),
                         QStringLiteral("The server had an error."), QStringLiteral("500")}},
        {"an error object in the stream", 200, "text/event-stream",
         events({role, hello, R"({"error":{"message":"Cut off.","type":"server_error","code":"overloaded"}})"}),
         QStringLiteral("Hello"),
         ExpectedFailure{ChatError::Kind::completion, 200, QStringLiteral("200 OK"), QStringLiteral("Cut off."),
                         QStringLiteral("overloaded")}},
        {"an HTML page with a success status", 200, "text/html", proxyPage, QString(),
         ExpectedFailure{ChatError::Kind::decoding, 200, QStringLiteral("200 OK")}},
        {"chunks after [DONE]", 200, "text/event-stream",
         events({hello, "[DONE]", chunkJson("chatcmpl-1", R"({"content":" again"})"), "[DONE]"}),
         QStringLiteral("Hello"), std::nullopt},
        {"a trailing content-filter choice without delta", 200, "text/event-stream",
         events({hello, R"({"id":"chatcmpl-1","choices":[{"index":0,"finish_reason":"stop","content_filter_results":{}}]})",
                 R"({"id":"chatcmpl-1","choices":[{"index":0,"delta":null}]})", "[DONE]"}),
         QStringLiteral("Hello"), std::nullopt},
        {"an empty stream that succeeded", 200, "text/event-stream", "", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row replaces the previous row's override before its request is sent.
        serveRecorded(*backend, c.status, c.contentType, c.body);

        // A fresh capture per row, so the count below covers only this row's request.
        LogCapture log;
        // Provider and model are given directly, and a single user message is sent without any
        // command.
        StreamChatSession session(QStringLiteral("OpenAI"), QStringLiteral("gpt-4o-mini"),
                                  std::make_shared<Conversation>());
        session.setClientFactory(factory());
        session.send({std::make_shared<Message>(Message::newId(), ChatRole::user, QStringLiteral("Hi"), false)});
        waitUntilFinished(session);
        EXPECT_EQ(session.conversation()->messages().last()->content(), c.answer);
        // The user message plus one assistant message, whether the answer succeeded or not.
        EXPECT_EQ(session.conversation()->messages().size(), 2);
        // One error, or none: each failure the session takes is logged once.
        EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("chat completion error: ")).size(), c.failure ? 1 : 0)
            << log.lines().join('\n').toStdString();
        // Rows without a failure must leave no error, whatever text they expect.
        if (!c.failure) {
            EXPECT_FALSE(session.error().has_value()) << session.error()->description().toStdString();
            continue;
        }
        // Guards the dereference below: a missing error counts as one failure and the row is
        // skipped.
        if (!session.error()) {
            ADD_FAILURE() << "the stream ended without an error";
            continue;
        }
        expectFailure(*session.error(), *c.failure);
    }
}

// The same kinds of answer to a plain request: the answer whole, or exactly one failure that
// names what went wrong.
TEST_F(GatewayTest, PlainAnswersOfRealGatewayShapes)
{
    struct Case {
        const char* name;
        int status;
        std::string contentType;
        std::string body;
        std::optional<QString> answer; // the completion's text; none: a failure
        std::optional<ExpectedFailure> failure;
    };
    // JSON of another shape with 404 is reported by its status, not as a decoding failure, like
    // every failing status without an error object; only the HTML page with a success status is a
    // decoding failure.
    const std::vector<Case> cases = {
        {"a complete answer", 200, "application/json",
         R"({"id":"x","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":"Hello, world"},"finish_reason":"stop"}]})",
         QStringLiteral("Hello, world"), std::nullopt},
        {"an HTML error page from a proxy", 502, "text/html", proxyPage, std::nullopt,
         ExpectedFailure{ChatError::Kind::httpStatus, 502, QStringLiteral("502 Bad Gateway")}},
        {"a bare text with blank lines", 503, "text/plain",
         "upstream connect error or disconnect/reset before headers.\n\nreset reason: overflow\n", std::nullopt,
         ExpectedFailure{ChatError::Kind::httpStatus, 503, QStringLiteral("503 Service Unavailable")}},
        {"an empty body", 429, "application/json", "", std::nullopt,
         ExpectedFailure{ChatError::Kind::httpStatus, 429, QStringLiteral("429 Too Many Requests")}},
        {"JSON of another shape", 404, "application/json", R"({"detail":"Not Found"})", std::nullopt,
         ExpectedFailure{ChatError::Kind::httpStatus, 404, QStringLiteral("404 Not Found")}},
        {"the gateway's error object", 429, "application/json",
         R"({"error":{"message":"Slow down.","type":"quorbel","param":null,"code":"quota_exceeded"}})", std::nullopt,
         ExpectedFailure{ChatError::Kind::completion, 429, QStringLiteral("429 Too Many Requests"),
                         QStringLiteral("Slow down."), QStringLiteral("quota_exceeded")}},
        {"an HTML page with a success status", 200, "text/html", proxyPage, std::nullopt,
         ExpectedFailure{ChatError::Kind::decoding, 200, QStringLiteral("200 OK")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveRecorded(*backend, c.status, c.contentType, c.body);

        // A plain session: the answer arrives once through the callback.
        ChatSession session(QStringLiteral("OpenAI"), QStringLiteral("gpt-4o-mini"), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        int calls = 0;
        std::optional<ChatResult<QString>> received;
        session.send({std::make_shared<Message>(Message::newId(), ChatRole::user, QStringLiteral("Hi"), false)},
                     [&](const ChatResult<QString>& result) {
                         ++calls;
                         received = result;
                     });
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.isFinished(); }, eventually::patienceMs));
        eventually::runFor(50); // a second call would come now
        // The callback must run exactly once, on success and on failure alike.
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(received.has_value());
        if (c.answer) {
            ASSERT_TRUE(received->isSuccess()) << received->error().description().toStdString();
            EXPECT_EQ(received->value(), *c.answer);
            EXPECT_FALSE(session.error().has_value());
            continue;
        }
        ASSERT_FALSE(received->isSuccess());
        expectFailure(received->error(), *c.failure);
        // The session keeps the same error it handed to the callback.
        EXPECT_EQ(session.error(), received->error());
    }
}

TEST_F(GatewayTest, APlainAnswerWithAFailingStatusAndNoBodyNamesTheStatus)
{
    fakebackend::EndpointOverride raw;
    raw.kind = fakebackend::EndpointOverride::Kind::Raw;
    raw.status = 429;
    // No body or content type is set, so the answer is the 429 status alone.
    backend->setEndpointOverride("chatCompletions", raw);
    CommandChatSession session(QString(), QString(), std::make_shared<Conversation>());
    session.setClientFactory(factory());
    std::optional<ChatResult<QString>> received;
    session.send(command(QStringLiteral("x")), [&](const ChatResult<QString>& result) { received = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, eventually::patienceMs));
    ASSERT_FALSE(received->isSuccess());
    // Only the presence of 429 in the description is required, not its exact wording.
    EXPECT_TRUE(received->error().description().contains(QStringLiteral("429")))
        << received->error().description().toStdString();
}

// A line beyond the decoder's limit ends the stream with an error, however well formed, so a
// line that never ends cannot grow the client's memory without bound.
TEST_F(GatewayTest, ALineBeyondTheLimitEndsTheStreamWithAnError)
{
    fakebackend::EndpointOverride raw;
    raw.kind = fakebackend::EndpointOverride::Kind::Raw;
    raw.status = 200;
    // The first event is normal; the second holds one line of more than 8 MiB, followed by a
    // proper [DONE] that the session never reaches.
    raw.body = "data: {\"id\":\"c1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Hi\"}}]}\n\n"
               "data: {\"id\":\"c1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\""
        + std::string(8 * 1024 * 1024, 'x') + "\"}}]}\n\ndata: [DONE]\n\n";
    raw.contentType = "text/event-stream";
    backend->setEndpointOverride("chatCompletions", raw);
    CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
    session.setClientFactory(factory());
    session.send(command(QStringLiteral("text")));
    waitUntilFinished(session);
    // The text decoded before the oversized line stays in the message.
    EXPECT_EQ(session.conversation()->messages().last()->content(), QStringLiteral("Hi"));
    ASSERT_TRUE(session.error().has_value());
    // The limit ends the stream as a decoding error, neither a transport error nor a cancel.
    EXPECT_EQ(session.error()->kind(), ChatError::Kind::decoding) << session.error()->description().toStdString();
    EXPECT_FALSE(session.isCanceled());
}
