/*
 * Tests ChatWire, the encoding of request bodies and decoding of answers in three forms: a whole
 * completion, one stream payload, and the whole body of a streamed request that is not an event
 * stream. It also covers how ChatCompletionError derives a backend code, how
 * ChatClientConfiguration builds the endpoint URL, and how ChatError names a status. The decoding
 * tests check the order of precedence. A valid answer wins. The gateway's {"error": ...} object
 * comes next. Only then does the HTTP status or a decoding failure decide. Bodies carry the marker
 * word "private" so the tests can check that an error description never quotes them.
 */
#include "llm/ChatClient.h"
#include "llm/ChatWire.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TEST(ChatWire, TheBodyHasExactlyMessagesModelAndStream)
{
    ChatQuery query;
    query.messages = {{ChatRole::system, QStringLiteral("S")}, {ChatRole::user, QStringLiteral("U \"q\"")},
                      {ChatRole::assistant, QString()}};
    query.model = QStringLiteral("gpt-4o-mini");
    query.stream = true;
    const QJsonObject body = QJsonDocument::fromJson(query.toJson()).object();
    // QJsonObject keys come back sorted, so this checks the exact set of keys, with none extra.
    EXPECT_EQ(body.keys(), (QStringList{"messages", "model", "stream"}));
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("gpt-4o-mini"));
    EXPECT_EQ(body.value("stream"), QJsonValue(true));
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[1].toObject(), (QJsonObject{{"role", "user"}, {"content", "U \"q\""}}));
    // Empty content is written as "", not left out or sent as null.
    EXPECT_EQ(messages[2].toObject(), (QJsonObject{{"role", "assistant"}, {"content", ""}}));
}

TEST(ChatWire, APlainAnswerIsACompletionElseAnErrorObjectElseADecodingFailure)
{
    // The second choice has null content and gives nullopt, so each choice keeps its position.
    const auto ok = ChatWire::decodeCompletion(
        R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":"Hi"}},{"index":1,"message":{"content":null}}]})");
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value().choiceContents, (QList<std::optional<QString>>{QStringLiteral("Hi"), std::nullopt}));

    const auto error = ChatWire::decodeCompletion(
        R"({"error":{"message":"Unknown model","type":"quorbel","param":null,"code":"model_not_found"}})");
    ASSERT_FALSE(error.isSuccess());
    ASSERT_EQ(error.error().kind(), ChatError::Kind::completion);
    EXPECT_EQ(error.error().completionError()->message, QStringLiteral("Unknown model"));
    EXPECT_EQ(error.error().completionError()->param, std::nullopt);
    EXPECT_EQ(error.error().completionError()->code, QStringLiteral("model_not_found"));

    // An empty body, a blank body, non-JSON, a wrongly typed "choices" and a top-level array all
    // fail as decoding errors.
    for (const QByteArray& body : {QByteArray(), QByteArray("  "), QByteArray("<html>private</html>"),
                                  QByteArray(R"({"choices":"no"})"), QByteArray("[1]")}) {
        const auto failure = ChatWire::decodeCompletion(body);
        ASSERT_FALSE(failure.isSuccess()) << body.constData();
        EXPECT_EQ(failure.error().kind(), ChatError::Kind::decoding);
        // The log line never quotes the answer.
        EXPECT_FALSE(failure.error().description().contains(QStringLiteral("private")));
    }
}

TEST(ChatWire, StreamPayloads)
{
    // The stream's "[DONE]" terminator yields no result at all, which differs from a failure.
    EXPECT_FALSE(ChatWire::decodeStreamPayload("[DONE]").has_value());

    // Unknown fields are ignored; a delta holding only a role gives a choice with nullopt content.
    const auto chunk = ChatWire::decodeStreamPayload(
        R"({"id":"c1","object":"chat.completion.chunk","created":1,"model":"m","system_fingerprint":"f",
            "choices":[{"index":0,"delta":{"role":"assistant"},"finish_reason":null},
                       {"index":1,"delta":{"content":"x"}}],"usage":null})");
    ASSERT_TRUE(chunk.has_value());
    ASSERT_TRUE(chunk->isSuccess());
    EXPECT_EQ(chunk->value().id, QStringLiteral("c1"));
    EXPECT_EQ(chunk->value().choices,
              (QList<ChatStreamChunk::Choice>{{0, std::nullopt}, {1, QStringLiteral("x")}}));

    // A chunk with only usage and empty choices is still a success.
    const auto usageOnly = ChatWire::decodeStreamPayload(R"({"id":"c1","choices":[],"usage":{"total_tokens":3}})");
    ASSERT_TRUE(usageOnly->isSuccess());
    EXPECT_TRUE(usageOnly->value().choices.isEmpty());

    const auto error = ChatWire::decodeStreamPayload(R"({"error":{"message":"m","type":"server_error"}})");
    ASSERT_FALSE(error->isSuccess());
    EXPECT_EQ(error->error().completionError()->type, QStringLiteral("server_error"));

    // A payload without "choices" is a decoding failure, not an empty chunk.
    const auto garbage = ChatWire::decodeStreamPayload(R"({"id":"c1"})");
    ASSERT_FALSE(garbage->isSuccess());
    EXPECT_EQ(garbage->error().kind(), ChatError::Kind::decoding);
}

TEST(ChatCompletionError, OnlyTheQuorbelTypeCarriesABackendCode)
{
    using Code = ServerAPIError::Code;
    struct Case {
        QString type;
        std::optional<QString> code;
        std::optional<Code> expected;
    } cases[] = {
        {QStringLiteral("quorbel"), QStringLiteral("quota_exceeded"), Code::quotaExceeded},
        {QStringLiteral("quorbel"), QStringLiteral("free_quota_exceeded"), Code::freeQuotaExceeded},
        {QStringLiteral("quorbel"), QStringLiteral("not_a_code"), Code::other},
        {QStringLiteral("quorbel"), std::nullopt, std::nullopt},
        {QStringLiteral("Quorbel"), QStringLiteral("quota_exceeded"), std::nullopt},
        {QStringLiteral("invalid_request_error"), QStringLiteral("quota_exceeded"), std::nullopt},
    };
    // A backend code comes only from the exact type "quorbel", compared case-sensitively. An
    // unknown code maps to Code::other, and a missing code gives nullopt.
    for (const Case& c : cases) {
        const ChatCompletionError error{QStringLiteral("m"), c.type, std::nullopt, c.code};
        EXPECT_EQ(error.backendCode(), c.expected) << c.type.toStdString();
    }
}

TEST(ChatClientConfiguration, TheUrlJoinsBasePathAndEndpointWithSingleSlashes)
{
    ChatClientConfiguration configuration;
    configuration.host = QStringLiteral("127.0.0.1");
    configuration.port = 3000;
    // With or without a leading or trailing slash, the base path joins with single slashes: "v1"
    // becomes "/v1/chat/completions".
    for (const QString& basePath : {QStringLiteral("/v1"), QStringLiteral("/v1/"), QStringLiteral("v1")}) {
        configuration.basePath = basePath;
        EXPECT_EQ(configuration.chatCompletionsUrl().toString(),
                  QStringLiteral("https://127.0.0.1:3000/v1/chat/completions"));
    }

    // The standard configuration sends the provider name as a header. Under QUORBEL_ENV_TEST it
    // also points at the local test server.
    const ChatClientConfiguration standard = ChatClientConfiguration::standard(QStringLiteral("OpenAI"));
    EXPECT_EQ(standard.chatCompletionsUrl().path(), QStringLiteral("/v1/chat/completions"));
    EXPECT_EQ(standard.chatCompletionsUrl().scheme(), QStringLiteral("https"));
    EXPECT_EQ(standard.timeout, std::chrono::seconds(60));
    EXPECT_EQ(standard.extraHeaders, (QList<std::pair<QByteArray, QByteArray>>{{"provider", "OpenAI"}}));
#ifdef QUORBEL_ENV_TEST
    EXPECT_EQ(standard.chatCompletionsUrl().host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(standard.chatCompletionsUrl().port(), 3000);
#endif
}

TEST(ChatCompletionError, TheCodeIsAStringOrANumberKeptAsText)
{
    struct Case {
        const char* code;
        std::optional<QString> expected;
        bool decodes;
    } cases[] = {
        {R"("rate_limit_exceeded")", QStringLiteral("rate_limit_exceeded"), true},
        {"500", QStringLiteral("500"), true},
        {"-32000", QStringLiteral("-32000"), true},
        {"1.5", QStringLiteral("1.5"), true},
        {"null", std::nullopt, true},
        {"true", std::nullopt, false},
        {"{}", std::nullopt, false},
    };
    // A string code is kept as is and a number as its JSON text, e.g. -32000 gives "-32000". null
    // gives nullopt, while a boolean or an object fails the whole decode.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The raw code text is spliced into the body, so each case's JSON literal is parsed
        // exactly as written.
        const QByteArray body = QByteArray(R"({"error":{"message":"Busy.","type":"server_error","code":)") + c.code + "}}";
        const auto result = ChatWire::decodeCompletion(body);
        ASSERT_FALSE(result.isSuccess());
        if (!c.decodes) {
            EXPECT_EQ(result.error().kind(), ChatError::Kind::decoding);
            continue;
        }
        ASSERT_EQ(result.error().kind(), ChatError::Kind::completion) << result.error().description().toStdString();
        EXPECT_EQ(result.error().completionError()->message, QStringLiteral("Busy."));
        EXPECT_EQ(result.error().completionError()->code, c.expected);
    }
}

TEST(ChatWire, AChoiceWithoutDeltaIsAnEmptyDelta)
{
    // A missing, null or empty delta each give a choice with nullopt content, not a failure.
    for (const char* choice : {R"({"index":0,"finish_reason":"content_filter"})", R"({"index":0,"delta":null})",
                               R"({"index":0,"delta":{}})"}) {
        SCOPED_TRACE(choice);
        const auto chunk = ChatWire::decodeStreamPayload(QByteArray(R"({"id":"c1","choices":[)") + choice + "]}");
        ASSERT_TRUE(chunk.has_value());
        ASSERT_TRUE(chunk->isSuccess()) << chunk->error().description().toStdString();
        EXPECT_EQ(chunk->value().choices, (QList<ChatStreamChunk::Choice>{{0, std::nullopt}}));
    }
    // A delta of another type, or an index beyond an int, is still no chunk.
    for (const char* choice : {R"({"index":0,"delta":"x"})", R"({"index":4294967296,"delta":{}})",
                               R"({"index":9223372036854775807,"delta":{}})"}) {
        SCOPED_TRACE(choice);
        const auto chunk = ChatWire::decodeStreamPayload(QByteArray(R"({"id":"c1","choices":[)") + choice + "]}");
        ASSERT_TRUE(chunk.has_value());
        EXPECT_FALSE(chunk->isSuccess());
    }
}

// A whole body (a plain answer, or a streamed request's answer that is no event stream) is
// read once: what it holds decides, and only a body that is neither the answer nor the
// gateway's error object falls back on the status, named with its reason phrase.
TEST(ChatWire, WholeBodiesByStatus)
{
    // A proxy error page carrying the marker word, used to check that descriptions never quote
    // bodies.
    const QByteArray html = "<html>\n<head><title>502</title></head>\n\n<body>\n<h1>private</h1>\n\n</body></html>\n";
    const QByteArray errorObject = R"({"error":{"message":"Slow down.","type":"quorbel","param":null,"code":"quota_exceeded"}})";
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        std::optional<ChatError::Kind> failure; // none: a success
        QString statusLine;
    } cases[] = {
        {"an error page of a proxy", html, 502, ChatError::Kind::httpStatus, QStringLiteral("502 Bad Gateway")},
        {"a bare text", "upstream connect error\n\nreset reason: overflow", 503, ChatError::Kind::httpStatus,
         QStringLiteral("503 Service Unavailable")},
        {"an empty body", "", 429, ChatError::Kind::httpStatus, QStringLiteral("429 Too Many Requests")},
        {"only blank lines", "\r\n\r\n", 500, ChatError::Kind::httpStatus, QStringLiteral("500 Internal Server Error")},
        {"JSON of another shape", R"({"detail":"Not Found"})", 404, ChatError::Kind::httpStatus,
         QStringLiteral("404 Not Found")},
        {"a redirect that was not followed", "", 302, ChatError::Kind::httpStatus, QStringLiteral("302 Found")},
        {"the gateway's error object", errorObject, 429, ChatError::Kind::completion,
         QStringLiteral("429 Too Many Requests")},
        {"the gateway's error object with a success status", errorObject, 200, ChatError::Kind::completion,
         QStringLiteral("200 OK")},
        {"an error page with a success status", html, 200, ChatError::Kind::decoding, QStringLiteral("200 OK")},
        {"an empty body with a success status", "", 200, ChatError::Kind::decoding, QStringLiteral("200 OK")},
    };
    // Turns either decoder's result into its error or nullopt, so both paths are checked the same
    // way.
    const auto failureOf = [](const auto& result) {
        return result.isSuccess() ? std::nullopt : std::optional<ChatError>(result.error());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case runs through both the plain decoder and the streamed-request decoder, with
        // the same expected outcome.
        for (const bool streamed : {false, true}) {
            SCOPED_TRACE(streamed ? "streamed request" : "plain request");
            const std::optional<ChatError> error =
                streamed ? failureOf(ChatWire::decodeWholeStreamBody(c.body, c.status, {}, "text/html; charset=utf-8"))
                         : failureOf(ChatWire::decodeCompletion(c.body, c.status));
            ASSERT_TRUE(error.has_value());
            // A success status with an unreadable body is a decoding failure, not an HTTP status
            // failure. Any other status names its standard reason phrase, e.g. 502 gives "502 Bad
            // Gateway".
            EXPECT_EQ(error->kind(), c.failure) << error->description().toStdString();
            EXPECT_EQ(error->httpStatus(), c.status);
            EXPECT_EQ(error->statusLine(), c.statusLine);
            EXPECT_TRUE(error->description().contains(c.statusLine)) << error->description().toStdString();
            // The log line never quotes the body.
            EXPECT_FALSE(error->description().contains(QStringLiteral("private")));
            if (c.failure == ChatError::Kind::completion) {
                EXPECT_EQ(error->completionError()->message, QStringLiteral("Slow down."));
                EXPECT_EQ(error->completionError()->code, QStringLiteral("quota_exceeded"));
            }
        }
    }

    // A valid answer is a success whatever the status.
    const auto plain = ChatWire::decodeCompletion(R"({"choices":[{"index":0,"message":{"content":"fine"}}]})", 500);
    ASSERT_TRUE(plain.isSuccess());
    EXPECT_EQ(plain.value().choiceContents, (QList<std::optional<QString>>{QStringLiteral("fine")}));
    const auto chunk =
        ChatWire::decodeWholeStreamBody(R"({"id":"c","choices":[{"index":0,"delta":{"content":"x"}}]})", 200, {}, "");
    ASSERT_TRUE(chunk.isSuccess());
    EXPECT_EQ(chunk.value().choices, (QList<ChatStreamChunk::Choice>{{0, QStringLiteral("x")}}));
}

TEST(ChatWire, OnlyASucceedingEventStreamIsReadAsOne)
{
    struct Case {
        int status;
        QByteArray contentType;
        bool eventStream;
    } cases[] = {
        {200, "text/event-stream", true},
        {200, "Text/Event-Stream; charset=utf-8", true},
        {200, " text/event-stream ;charset=utf-8", true},
        {200, "application/json", false},
        {200, "text/html", false},
        {200, "", false},
        {200, "text/event-streams", false},
        {429, "text/event-stream", false},
        {502, "text/event-stream", false},
        {302, "text/event-stream", false},
    };
    // Only status 200 with the text/event-stream media type counts. The type matches
    // case-insensitively, ignoring surrounding spaces and parameters. "text/event-streams" and the
    // 302, 429 and 502 statuses do not count.
    for (const Case& c : cases)
        EXPECT_EQ(ChatWire::isEventStream(c.status, c.contentType), c.eventStream)
            << c.status << " " << c.contentType.constData();
}

TEST(ChatError, TheStatusIsNamedWithItsStandardReasonPhrase)
{
    // A known status uses its standard phrase and drops the given one. For 520 the given phrase is
    // kept with runs of whitespace collapsed, and 599 with no phrase is the bare number.
    EXPECT_EQ(ChatError::httpError(502, QStringLiteral("Proxy Error")).statusLine(), QStringLiteral("502 Bad Gateway"));
    EXPECT_EQ(ChatError::httpError(520, QStringLiteral("Web  Server\tReturned an Unknown Error")).statusLine(),
              QStringLiteral("520 Web Server Returned an Unknown Error"));
    EXPECT_EQ(ChatError::httpError(599).statusLine(), QStringLiteral("599"));
    // A timeout has status 0 and no status line until withHttpStatus adds "(HTTP 200 OK)" to its
    // description.
    EXPECT_EQ(ChatError::timedOut().httpStatus(), 0);
    EXPECT_EQ(ChatError::timedOut().statusLine(), QString());
    EXPECT_EQ(ChatError::timedOut().withHttpStatus(200).description(), QStringLiteral("the request timed out (HTTP 200 OK)"));
}
