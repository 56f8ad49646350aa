/*
 * Tests the fake chat-completions gateway end to end. It covers plain and streamed answers that
 * echo the last user message, stream scenarios that change the framing but not the text, errors
 * before and during a stream, dropped and hanging connections, and request checks. Each test signs
 * in, sets a scenario or an error on the server, calls chat(), and reads stream bodies with
 * ssePayloads and streamedText. A scenario set with setStreamScenario applies to the chat requests
 * that follow it, which is how one test walks through four scenarios in turn.
 */
#include "Support.h"

#include <thread>

namespace fakebackend::test {
namespace {

class GatewayTest : public FakeBackendTest {};

// The user text has non-ASCII characters, so the echo also checks that UTF-8 survives; every
// answer is this text with "echo: " in front.
const std::string kUserText = "Bonjour tout le monde, ça va ?";
const std::string kEcho = "echo: " + kUserText;

TEST_F(GatewayTest, PlainAnswerEchoesTheLastUserMessageAndTheRequestIsRecorded)
{
    auto res = chat(signIn(), kUserText, false, "Anthropic", "claude-3-5-haiku");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const QJsonObject completion = object(res->body);
    EXPECT_EQ(completion.value("object"), "chat.completion");
    EXPECT_EQ(completion.value("model"), "claude-3-5-haiku");
    EXPECT_EQ(completion.value("choices").toArray().at(0).toObject().value("message").toObject()
                  .value("content").toString().toStdString(),
              kEcho);

    const auto recorded = server.recordedRequests("chatCompletions");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].header("provider"), "Anthropic");
    EXPECT_EQ(recorded[0].path, "/v1/chat/completions");
    const QJsonObject body = object(recorded[0].body);
    EXPECT_EQ(body.value("stream"), QJsonValue(false));
    // The request chat() sends has three messages, and the answer echoes only the last user
    // message.
    EXPECT_EQ(body.value("messages").toArray().size(), 3);
}

TEST_F(GatewayTest, StreamedAnswerIsAnEventStreamOfChunksWithOneId)
{
    auto res = chat(signIn(), kUserText, true);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/event-stream");
    // The normal stream uses bare LF line ends; the CrlfLineEnds scenario is the only one tested
    // with CR.
    EXPECT_EQ(res->body.find('\r'), std::string::npos);

    const auto payloads = ssePayloads(res->body);
    // At least a role chunk, several content chunks and the final [DONE].
    ASSERT_GE(payloads.size(), 4u);
    EXPECT_EQ(payloads.back(), "[DONE]");
    EXPECT_EQ(streamedText(payloads), kEcho);
    const QString id = object(payloads.front()).value("id").toString();
    EXPECT_FALSE(id.isEmpty());
    int contentChunks = 0;
    // The last payload is [DONE], which is not JSON, so the loop stops before it.
    for (size_t i = 0; i + 1 < payloads.size(); ++i) {
        const QJsonObject chunk = object(payloads[i]);
        EXPECT_EQ(chunk.value("object"), "chat.completion.chunk");
        EXPECT_EQ(chunk.value("id").toString(), id);
        if (!chunk.value("choices").toArray().at(0).toObject().value("delta").toObject()
                 .value("content").toString().isEmpty())
            ++contentChunks;
    }
    EXPECT_GE(contentChunks, 3) << "the answer should come in several chunks";
    // The first chunk carries only the role, as the gateway sends it.
    EXPECT_EQ(object(payloads.front()).value("choices").toArray().at(0).toObject()
                  .value("delta").toObject().value("role"),
              "assistant");
}

TEST_F(GatewayTest, StreamScenariosShapeTheBytesButKeepTheAnswer)
{
    const std::string token = signIn();

    server.setStreamScenario(StreamScenario::CrlfLineEnds);
    auto crlf = chat(token, kUserText, true);
    ASSERT_TRUE(crlf);
    for (size_t i = crlf->body.find('\n'); i != std::string::npos; i = crlf->body.find('\n', i + 1))
        ASSERT_EQ(crlf->body[i - 1], '\r') << "bare LF at " << i;
    EXPECT_EQ(streamedText(ssePayloads(crlf->body)), kEcho);

    server.setStreamScenario(StreamScenario::Comments);
    auto comments = chat(token, kUserText, true);
    ASSERT_TRUE(comments);
    // rfind(":", 0) == 0 means the body starts with a comment line, before any data.
    EXPECT_EQ(comments->body.rfind(":", 0), 0u);
    EXPECT_NE(comments->body.find("\n: keep-alive\ndata: "), std::string::npos);
    EXPECT_EQ(streamedText(ssePayloads(comments->body)), kEcho);

    server.setStreamScenario(StreamScenario::Split);
    auto split = chat(token, kUserText, true);
    ASSERT_TRUE(split);
    EXPECT_EQ(ssePayloads(split->body).back(), "[DONE]");
    EXPECT_EQ(streamedText(ssePayloads(split->body)), kEcho);

    server.setStreamScenario(StreamScenario::UsageOnly);
    auto usage = chat(token, kUserText, true);
    ASSERT_TRUE(usage);
    const auto payloads = ssePayloads(usage->body);
    ASSERT_GE(payloads.size(), 2u);
    // The usage chunk comes just before [DONE]; it has no choices and a positive total_tokens.
    const QJsonObject usageChunk = object(payloads[payloads.size() - 2]);
    EXPECT_TRUE(usageChunk.value("choices").toArray().isEmpty());
    EXPECT_GT(usageChunk.value("usage").toObject().value("total_tokens").toInt(), 0);
    EXPECT_EQ(payloads.back(), "[DONE]");
    EXPECT_EQ(streamedText(payloads), kEcho);
}

TEST_F(GatewayTest, MidStreamErrorFollowsPartOfTheAnswerAndEndsWithoutDone)
{
    // The error is delivered inside the 200 stream. Its 429 is not used as the HTTP status here.
    server.setChatError({"advanced_model_quota_exceeded", "No advanced requests left.", "quorbel", 429});
    server.setStreamScenario(StreamScenario::MidStreamError);
    auto res = chat(signIn(), kUserText, true);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    auto payloads = ssePayloads(res->body);
    ASSERT_FALSE(payloads.empty());
    const QJsonObject error = object(payloads.back()).value("error").toObject();
    EXPECT_EQ(error.value("type"), "quorbel");
    EXPECT_EQ(error.value("code"), "advanced_model_quota_exceeded");
    EXPECT_EQ(error.value("message"), "No advanced requests left.");
    // Once the error payload is removed, the text before it must be a non-empty, strictly shorter
    // prefix of the echo.
    payloads.pop_back();
    const std::string before = streamedText(payloads);
    EXPECT_FALSE(before.empty());
    EXPECT_LT(before.size(), kEcho.size());
    EXPECT_EQ(kEcho.rfind(before, 0), 0u) << "the part before the error is a prefix";
}

TEST_F(GatewayTest, ErrorBodyAnswersAStreamedRequestWithJson)
{
    // With no chat error set, ErrorBody answers with a plain JSON 429 free_quota_exceeded, even
    // though the request asked for a stream.
    server.setStreamScenario(StreamScenario::ErrorBody);
    auto res = chat(signIn(), kUserText, true);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 429);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(res->body.find("data:"), std::string::npos);
    const QJsonObject error = object(res->body).value("error").toObject();
    EXPECT_EQ(error.value("code"), "free_quota_exceeded");
    EXPECT_EQ(error.value("type"), "quorbel");
}

TEST_F(GatewayTest, EarlyCloseDropsTheConnectionInsideAnEvent)
{
    server.setStreamScenario(StreamScenario::EarlyClose);
    // Read through a receiver, so the bytes that did arrive are kept.
    httplib::Request req;
    req.method = "POST";
    req.path = "/v1/chat/completions";
    req.headers = {{"Authorization", "Bearer " + signIn()}, {"provider", "OpenAI"},
                   {"Content-Type", "application/json"}};
    req.body = R"({"messages":[{"role":"user","content":"one two three"}],"model":"gpt-4o","stream":true})";
    std::string received;
    req.content_receiver = [&](const char *data, size_t n, uint64_t, uint64_t) {
        received.append(data, n);
        return true;
    };
    auto client = backendClient();
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    // The server closes the connection in the middle of the response, so send fails and sets an
    // error.
    EXPECT_FALSE(client->send(req, res, error));
    EXPECT_NE(error, httplib::Error::Success);
    EXPECT_NE(received.find("data: "), std::string::npos);
    EXPECT_NE(received.substr(received.size() - 2), "\n\n") << "ends inside an event";
    EXPECT_EQ(received.find("[DONE]"), std::string::npos);

    // A plain request is cut the same way.
    auto plain = chat(signIn(), kUserText, false);
    EXPECT_FALSE(plain);
}

TEST_F(GatewayTest, HangNeverAnswersUntilTheServerStops)
{
    server.setStreamScenario(StreamScenario::Hang);
    const std::string token = signIn();
    // result starts out empty, so it stays falsy if the request never completes.
    httplib::Result result{nullptr, httplib::Error::Success};
    std::thread client([&] { result = chat(token, kUserText, true); });
    // Waits, for at most 10 seconds, until the server has the request, so stop() happens while the
    // request is hanging and not before it arrives.
    ASSERT_TRUE(server.waitForRequests("chatCompletions", 1, std::chrono::seconds(10)));
    server.stop();  // must not wait for the hanging request
    client.join();
    // Stopping the server must end the call either with no result or with a status other than 200.
    EXPECT_FALSE(result && result->status == 200);
}

TEST_F(GatewayTest, BadRequestsGetTheGatewayErrorObject)
{
    const std::string token = signIn();
    struct Case {
        const char *name;
        std::string token, provider, body;
        int status;
        const char *code;
    };
    const std::string good = R"({"messages":[{"role":"user","content":"hi"}],"model":"gpt-4o","stream":false})";
    // An empty token gets 401. A missing provider header is treated like an unknown provider. A
    // model that belongs to another provider gets model_not_found. Any extra option, a non-boolean
    // stream or an unknown role gets invalid_param, even when the messages are empty.
    for (const Case &c :
         {Case{"signed out", "", "OpenAI", good, 401, "login_required"},
          Case{"unknown provider", token, "Nobody", good, 404, "provider_not_found"},
          Case{"no provider header", token, "", good, 404, "provider_not_found"},
          Case{"model of another provider", token, "Anthropic", good, 404, "model_not_found"},
          Case{"extra option", token, "OpenAI",
               R"({"messages":[],"model":"gpt-4o","stream":false,"temperature":0.2})", 400, "invalid_param"},
          Case{"stream not boolean", token, "OpenAI",
               R"({"messages":[],"model":"gpt-4o","stream":"yes"})", 400, "invalid_param"},
          Case{"unknown role", token, "OpenAI",
               R"({"messages":[{"role":"robot","content":"x"}],"model":"gpt-4o","stream":true})", 400, "invalid_param"}}) {
        SCOPED_TRACE(c.name);
        httplib::Headers headers{{"Authorization", "Bearer " + c.token}};
        if (!c.provider.empty())
            headers.emplace("provider", c.provider);
        auto res = backendClient()->Post("/v1/chat/completions", headers, c.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        const QJsonObject error = object(res->body).value("error").toObject();
        EXPECT_EQ(error.value("type"), "quorbel");
        EXPECT_EQ(error.value("code").toString().toStdString(), c.code);
        EXPECT_FALSE(error.value("message").toString().isEmpty());
    }

    // An endpoint error on chatCompletions comes back in the gateway's error object rather than
    // the REST envelope, with the code's default status, even for a streamed request.
    server.setEndpointError("chatCompletions", "quota_exceeded", "Quota used up.");
    auto res = chat(token, kUserText, true);
    EXPECT_EQ(res->status, 429);
    EXPECT_EQ(object(res->body).value("error").toObject().value("code"), "quota_exceeded");
}

}  // namespace
}  // namespace fakebackend::test
