// The chat client and sessions against the fake gateway, over real HTTPS.

#include "FakeBackend.h"
#include "support/FakeBackendServer.h"
#include "llm/CommandChatSession.h"
#include "llm/CommandStreamChatSession.h"
#include "llm/NetworkChatClient.h"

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

const AIModel miniModel{QStringLiteral("OpenAI"), QStringLiteral("GPT-4o"), QStringLiteral("gpt-4o-mini"),
                        QStringLiteral("GPT-4o mini"), QStringLiteral("i"), QStringLiteral("basic")};

class GatewayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fixture = new FakeBackendServer;
        ASSERT_TRUE(fixture->started());
        backend = &fixture->server;
        ASSERT_FALSE(fixture->token.isEmpty());
        token = fixture->token;
    }
    static void TearDownTestSuite()
    {
        backend = nullptr;
        delete fixture;
        fixture = nullptr;
    }
    void SetUp() override { backend->reset(); }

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
        return [this](const QString& provider) {
            ++clientsMade;
            return std::make_shared<NetworkChatClient>(configuration(provider));
        };
    }

    CommandPtr command(const QString& text) const
    {
        const PromptTemplate t{QStringLiteral("explain"), QStringLiteral("Explain briefly."), QStringLiteral("Explain:"),
                               false, {}, false, {}};
        return Command::make(QStringLiteral("Explain"), t, {.data = text, .chosenModel = miniModel});
    }

    static QString echoOf(const CommandPtr& c) { return QStringLiteral("echo: ") + *c->userPrompt(); }

    void waitUntilFinished(const StreamChatSession& session)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.isFinished(); }, 20000));
    }

    fakebackend::RecordedRequest onlyRequest() const
    {
        const auto requests = backend->recordedRequests("chatCompletions");
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? fakebackend::RecordedRequest{} : requests.back();
    }

    static inline FakeBackendServer* fixture = nullptr;
    static inline FakeBackend* backend = nullptr;
    static inline QString token;
    QString accessToken = token;
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    int clientsMade = 0;
};

QJsonObject bodyOf(const fakebackend::RecordedRequest& request)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

} // namespace

TEST_F(GatewayTest, AStreamedCommandSendsTheExactRequestAndBuildsTheAnswer)
{
    CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
    session.setClientFactory(factory());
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
    EXPECT_EQ(body.keys(), (QStringList{"messages", "model", "stream"}));
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("gpt-4o-mini"));
    EXPECT_EQ(body.value("stream"), QJsonValue(true));
    const QJsonArray expectedMessages{QJsonObject{{"role", "system"}, {"content", "Explain briefly."}},
                                      QJsonObject{{"role", "user"}, {"content", *c->userPrompt()}},
                                      QJsonObject{{"role", "assistant"}, {"content", ""}}};
    EXPECT_EQ(body.value("messages").toArray(), expectedMessages);

    EXPECT_FALSE(session.error().has_value()) << session.error()->description().toStdString();
    const auto& messages = session.conversation()->messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages.last()->content(), echoOf(c));
    EXPECT_TRUE(messages.last()->id().startsWith(QStringLiteral("chatcmpl-fake-")));
    EXPECT_FALSE(messages.last()->isPlaceholderMessage());
}

TEST_F(GatewayTest, EveryWellFormedStreamShapeGivesTheSameAnswer)
{
    for (StreamScenario scenario : {StreamScenario::Normal, StreamScenario::Split, StreamScenario::Comments,
                                    StreamScenario::CrlfLineEnds, StreamScenario::UsageOnly}) {
        SCOPED_TRACE(fakebackend::streamScenarioName(scenario));
        backend->setStreamScenario(scenario);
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
        EXPECT_EQ(session.error()->completionError()->type, QStringLiteral("quorbel"));
        EXPECT_EQ(session.error()->completionError()->code, QStringLiteral("free_quota_exceeded"));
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
        EXPECT_EQ(session.conversation()->messages().last()->content(), QStringLiteral("echo:"));
    }
    {
        SCOPED_TRACE("a gateway refusal of an unknown provider");
        backend->setStreamScenario(StreamScenario::Normal);
        CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        AIModel unknown = miniModel;
        unknown.provider = QStringLiteral("Nobody");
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
        ASSERT_TRUE(QTest::qWaitFor([] { return !backend->recordedRequests("chatCompletions").empty(); }, 10000));
        session.cancel();
        EXPECT_TRUE(session.isCanceled());
        waitUntilFinished(session);
        EXPECT_FALSE(session.isReceiving());
        ASSERT_TRUE(session.error().has_value());
        EXPECT_TRUE(session.error()->isCancellation());
    }
    {
        timeout = std::chrono::milliseconds(300);
        CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        session.send(command(QStringLiteral("text")));
        waitUntilFinished(session);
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
    session.send(c, [&](const ChatResult<QString>& result) { received = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 20000));
    ASSERT_TRUE(received->isSuccess()) << received->error().description().toStdString();
    EXPECT_EQ(received->value(), echoOf(c));
    EXPECT_TRUE(session.isFinished());
    EXPECT_FALSE(session.isLoading());

    const QJsonObject body = bodyOf(onlyRequest());
    EXPECT_EQ(body.keys(), (QStringList{"messages", "model", "stream"}));
    EXPECT_EQ(body.value("stream"), QJsonValue(false));
    EXPECT_EQ(body.value("messages").toArray().size(), 2); // no placeholder in a plain request
}

TEST_F(GatewayTest, PlainFailures)
{
    auto run = [&](StreamScenario scenario) {
        backend->setStreamScenario(scenario);
        CommandChatSession session(QString(), QString(), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        std::optional<ChatResult<QString>> received;
        session.send(command(QStringLiteral("a b")), [&](const ChatResult<QString>& result) { received = result; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 20000));
        EXPECT_TRUE(session.isFinished());
        return received.value_or(ChatResult<QString>(ChatError::decoding(QStringLiteral("no answer"))));
    };
    EXPECT_TRUE(run(StreamScenario::Split).isSuccess());

    const auto errorBody = run(StreamScenario::ErrorBody); // status 429, the body decides
    ASSERT_FALSE(errorBody.isSuccess());
    ASSERT_TRUE(errorBody.error().completionError().has_value());
    EXPECT_EQ(errorBody.error().completionError()->code, QStringLiteral("free_quota_exceeded"));

    const auto earlyClose = run(StreamScenario::EarlyClose);
    ASSERT_FALSE(earlyClose.isSuccess());
    EXPECT_NE(earlyClose.error().kind(), ChatError::Kind::completion);

    // A 500 whose body is a valid completion is a success.
    fakebackend::EndpointOverride raw;
    raw.kind = fakebackend::EndpointOverride::Kind::Raw;
    raw.status = 500;
    raw.body = R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":"fine"}}]})";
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
    session.send(command(QStringLiteral("x")), [&](const ChatResult<QString>&) { ++calls; });
    ASSERT_TRUE(QTest::qWaitFor([] { return !backend->recordedRequests("chatCompletions").empty(); }, 10000));
    session.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.isFinished(); }, 10000));
    EXPECT_FALSE(session.error().has_value());
    EXPECT_EQ(calls, 0);

    timeout = std::chrono::milliseconds(300);
    std::optional<ChatResult<QString>> received;
    session.send(command(QStringLiteral("x")), [&](const ChatResult<QString>& result) { received = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 10000));
    ASSERT_FALSE(received->isSuccess());
    EXPECT_EQ(received->error().kind(), ChatError::Kind::timedOut);
    EXPECT_FALSE(session.isCanceled());
}

TEST_F(GatewayTest, EachRequestMakesItsOwnClientWithTheCurrentToken)
{
    CommandChatSession session(QString(), QString(), std::make_shared<Conversation>());
    session.setClientFactory(factory());
    bool done = false;
    session.send(command(QStringLiteral("x")), [&](const ChatResult<QString>&) { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));

    // Signed out: the header is "Bearer " with nothing after it, and the gateway refuses.
    accessToken.clear();
    EXPECT_EQ(NetworkChatClient(configuration(QStringLiteral("OpenAI"))).makeRequest().rawHeader("Authorization"),
              QByteArray("Bearer "));
    std::optional<ChatResult<QString>> received;
    session.send(command(QStringLiteral("x")), [&](const ChatResult<QString>& result) { received = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 20000));
    EXPECT_EQ(clientsMade, 2);
    ASSERT_FALSE(received->isSuccess());
    ASSERT_TRUE(received->error().completionError().has_value());
    EXPECT_EQ(received->error().completionError()->code, QStringLiteral("login_required"));
}

#ifdef QUORBEL_ENV_TEST
// The standard client: base URL, TLS trust and token as the program itself makes them.
TEST_F(GatewayTest, TheStandardClientReachesTheTestGateway)
{
    const QByteArray previousPort = qgetenv("QUORBEL_BACKEND_PORT");
    qputenv("QUORBEL_BACKEND_PORT", QByteArray::number(backend->backendPort()));
    fixture->token.clear(); // signed out
    CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
    session.send(command(QStringLiteral("text")));
    waitUntilFinished(session);
    fixture->token = token;
    qputenv("QUORBEL_BACKEND_PORT", previousPort);

    // Nobody is signed in here: the gateway is reached over verified TLS and refuses.
    ASSERT_TRUE(session.error().has_value());
    ASSERT_TRUE(session.error()->completionError().has_value()) << session.error()->description().toStdString();
    EXPECT_EQ(session.error()->completionError()->backendCode(), ServerAPIError::Code::loginRequired);
    EXPECT_EQ(onlyRequest().header("provider"), "OpenAI");
}
#endif

// Answers shaped like those of other OpenAI-compatible servers, sent as they are.
TEST_F(GatewayTest, StreamedAnswersOfOtherGatewayShapes)
{
    const std::string chunk = R"({"id":"c1","object":"chat.completion.chunk","choices":[{"index":0,"delta":{"content":"Hello"}}]})";
    struct Case {
        const char* name;
        int status;
        std::string body;
        QString answer;                    // the last message's text
        std::optional<QString> errorCode;  // the gateway's error code, when the stream must fail with one
        QString errorMentions;             // a text the failure's description must hold ("" = no failure)
    } cases[] = {
        {"a failing status with an empty body", 429, "", QString(), std::nullopt, QStringLiteral("429")},
        {"a failing status with only blank lines", 503, "\n\n", QString(), std::nullopt, QStringLiteral("503")},
        {"an error object whose code is a number", 500,
         R"({"error":{"message":"The server had an error.","type":"server_error","param":null,"code":500}})",
         QString(), QStringLiteral("500"), QStringLiteral("The server had an error.")},
        {"chunks after [DONE]", 200,
         "data: " + chunk + "\n\ndata: [DONE]\n\ndata: " +
             R"({"id":"c1","choices":[{"index":0,"delta":{"content":" again"}}]})" + "\n\ndata: [DONE]\n\n",
         QStringLiteral("Hello"), std::nullopt, QString()},
        {"a trailing content-filter choice without delta", 200,
         "data: " + chunk + "\n\ndata: " +
             R"({"id":"c1","choices":[{"index":0,"finish_reason":"stop","content_filter_results":{}}]})" +
             "\n\ndata: " + R"({"id":"c1","choices":[{"index":0,"delta":null}]})" + "\n\ndata: [DONE]\n\n",
         QStringLiteral("Hello"), std::nullopt, QString()},
        {"an empty stream that succeeded", 200, "", QString(), std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakebackend::EndpointOverride raw;
        raw.kind = fakebackend::EndpointOverride::Kind::Raw;
        raw.status = c.status;
        raw.body = c.body;
        raw.contentType = "text/event-stream";
        backend->setEndpointOverride("chatCompletions", raw);

        CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
        session.setClientFactory(factory());
        session.send(command(QStringLiteral("text")));
        waitUntilFinished(session);
        EXPECT_EQ(session.conversation()->messages().last()->content(), c.answer);
        if (c.errorMentions.isEmpty()) {
            EXPECT_FALSE(session.error().has_value()) << session.error()->description().toStdString();
            continue;
        }
        if (!session.error()) {
            ADD_FAILURE() << "the stream ended without an error";
            continue;
        }
        EXPECT_TRUE(session.error()->description().contains(c.errorMentions))
            << session.error()->description().toStdString();
        if (c.errorCode) {
            EXPECT_EQ(session.error()->completionError().value_or(ChatCompletionError{}).code, c.errorCode);
            EXPECT_EQ(session.error()->completionError().value_or(ChatCompletionError{}).message, c.errorMentions);
        }
    }
}

TEST_F(GatewayTest, APlainAnswerWithAFailingStatusAndNoBodyNamesTheStatus)
{
    fakebackend::EndpointOverride raw;
    raw.kind = fakebackend::EndpointOverride::Kind::Raw;
    raw.status = 429;
    backend->setEndpointOverride("chatCompletions", raw);
    CommandChatSession session(QString(), QString(), std::make_shared<Conversation>());
    session.setClientFactory(factory());
    std::optional<ChatResult<QString>> received;
    session.send(command(QStringLiteral("x")), [&](const ChatResult<QString>& result) { received = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 20000));
    ASSERT_FALSE(received->isSuccess());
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
    raw.body = "data: {\"id\":\"c1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Hi\"}}]}\n\n"
               "data: {\"id\":\"c1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\""
        + std::string(8 * 1024 * 1024, 'x') + "\"}}]}\n\ndata: [DONE]\n\n";
    raw.contentType = "text/event-stream";
    backend->setEndpointOverride("chatCompletions", raw);
    CommandStreamChatSession session(QString(), QString(), std::make_shared<Conversation>());
    session.setClientFactory(factory());
    session.send(command(QStringLiteral("text")));
    waitUntilFinished(session);
    EXPECT_EQ(session.conversation()->messages().last()->content(), QStringLiteral("Hi"));
    ASSERT_TRUE(session.error().has_value());
    EXPECT_EQ(session.error()->kind(), ChatError::Kind::decoding) << session.error()->description().toStdString();
    EXPECT_FALSE(session.isCanceled());
}
