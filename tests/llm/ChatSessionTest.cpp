/*
 * Tests CommandChatSession against ScriptedChatClient. The fixture's factory records each request
 * as a Call in a shared log, and the test then answers that call by hand. Answers reach the
 * session and its callback only after drainMainThread, so every check on a result comes after that
 * call. The tests cover joining choice texts, passing errors through, cancel against timeout, a
 * newer send superseding an older one, and choosing the model from a command or from the settings
 * default.
 */
#include "ScriptedChatClient.h"
#include "llm/CommandChatSession.h"
#include "llm/CommandStreamChatSession.h"
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

namespace {

// Builds a completion that carries only the given choice contents; nullopt stands for a choice
// whose content is null.
ChatCompletion completionWith(QList<std::optional<QString>> contents)
{
    ChatCompletion completion;
    completion.choiceContents = std::move(contents);
    return completion;
}

// Each call takes a new id from Message::newId.
MessagePtr userMessage(const QString& text)
{
    return std::make_shared<Message>(Message::newId(), ChatRole::user, text, false);
}

// Records what a completion received.
struct Received {
    // calls lets a test prove a callback ran exactly once or never; text and error keep the last
    // outcome.
    int calls = 0;
    std::optional<QString> text;
    std::optional<ChatError> error;

    ChatSession::Completion callback()
    {
        // Captures this, so a Received must outlive any answer to the request it was handed to;
        // the tests keep it in scope for the whole test.
        return [this](const ChatResult<QString>& result) {
            ++calls;
            if (result.isSuccess())
                text = result.value();
            else
                error = result.error();
        };
    }
};

class ChatSessionTest : public ::testing::Test {
protected:
    ChatSessionTest()
        : session(QStringLiteral("OpenAI"), QStringLiteral("gpt-4o-mini"), std::make_shared<Conversation>())
    {
        session.setClientFactory(ScriptedChatClient::factory(log));
    }
    // The newest recorded request; it is only valid after at least one send.
    ScriptedChatClient::Call& lastCall() { return *log->calls.back(); }

    // Declared before session, so the log already exists when the session's constructor installs
    // the factory.
    std::shared_ptr<ScriptedChatClient::Log> log = std::make_shared<ScriptedChatClient::Log>();
    CommandChatSession session;
};

} // namespace

TEST_F(ChatSessionTest, TheAnswerJoinsTheChoicesTexts)
{
    struct Case {
        QList<std::optional<QString>> contents;
        QString expected;
    } cases[] = {
        {{QStringLiteral("Hello"), QStringLiteral(", world")}, QStringLiteral("Hello, world")},
        {{std::nullopt}, QString()},
        {{QStringLiteral("a"), std::nullopt, QStringLiteral("b")}, QStringLiteral("ab")},
        {{}, QString()},
    };
    // The same session is reused for every case: null choices are skipped, so {"a", null, "b"}
    // gives "ab", and no choices give an empty string.
    for (const Case& c : cases) {
        Received received;
        session.send({userMessage(QStringLiteral("hi"))}, received.callback());
        EXPECT_TRUE(session.isLoading());
        // A CommandChatSession sends a non-streamed query.
        EXPECT_FALSE(lastCall().query.stream);
        lastCall().answer(completionWith(c.contents));
        // The answer is delivered through the main thread's event queue, so nothing is reported
        // before this.
        drainMainThread();
        EXPECT_EQ(received.calls, 1);
        EXPECT_EQ(received.text, c.expected);
        EXPECT_FALSE(session.isLoading());
        EXPECT_TRUE(session.isFinished());
        EXPECT_FALSE(session.error().has_value());
    }
}

TEST_F(ChatSessionTest, TheGatewaysErrorObjectReachesCallerAndErrorUnwrapped)
{
    Received received;
    session.send({userMessage(QStringLiteral("hi"))}, received.callback());
    // The fields are message, type, param and code. The type "quorbel" is what lets the backend
    // code be read, as the ChatWire tests show.
    const ChatCompletionError quota{QStringLiteral("No more free requests"), QStringLiteral("quorbel"), std::nullopt,
                                    QStringLiteral("free_quota_exceeded")};
    lastCall().answer(ChatError::completion(quota));
    drainMainThread();
    ASSERT_TRUE(received.error.has_value());
    EXPECT_EQ(received.error->completionError(), quota);
    ASSERT_TRUE(session.error().has_value());
    EXPECT_EQ(session.error()->completionError(), quota);
    EXPECT_EQ(session.error()->completionError()->backendCodeRawValue(), QStringLiteral("free_quota_exceeded"));
}

TEST_F(ChatSessionTest, ACancelIsSilentButATimeoutIsAFailure)
{
    Received cancelled;
    session.send({userMessage(QStringLiteral("hi"))}, cancelled.callback());
    // Cancel marks the session as canceled at once, but it stays loading until the client's end
    // has passed through the main thread.
    session.cancel();
    EXPECT_TRUE(session.isCanceled());
    EXPECT_TRUE(session.isLoading()); // until the client reports the end
    drainMainThread();
    EXPECT_FALSE(session.isLoading());
    EXPECT_TRUE(session.isFinished());
    EXPECT_FALSE(session.error().has_value());
    // A canceled request calls no completion and leaves no error.
    EXPECT_EQ(cancelled.calls, 0);

    Received timedOut;
    session.send({userMessage(QStringLiteral("hi"))}, timedOut.callback());
    // Unlike a cancel, a timeout reaches the callback and is also kept as the session's error.
    lastCall().answer(ChatError::timedOut());
    drainMainThread();
    EXPECT_FALSE(session.isCanceled());
    ASSERT_EQ(timedOut.calls, 1);
    ASSERT_TRUE(timedOut.error.has_value());
    EXPECT_EQ(timedOut.error->kind(), ChatError::Kind::timedOut);
    ASSERT_TRUE(session.error().has_value());
    EXPECT_EQ(session.error()->kind(), ChatError::Kind::timedOut);
}

TEST_F(ChatSessionTest, ANewSendCancelsThePreviousRequestWhichNeverReports)
{
    Received first;
    Received second;
    session.send({userMessage(QStringLiteral("one"))}, first.callback());
    // Keeps the first call alive, so it can still be answered after the second send.
    const std::shared_ptr<ScriptedChatClient::Call> old = log->calls.back();
    session.send({userMessage(QStringLiteral("two"))}, second.callback());
    EXPECT_TRUE(old->cancelled);
    // Even a client that answers the old request anyway is not heard.
    old->completion(completionWith({QStringLiteral("stale")}));
    old->completion(ChatError::decoding(QStringLiteral("stale")));
    drainMainThread();
    EXPECT_EQ(first.calls, 0);
    // Still loading, because the second request has not been answered.
    EXPECT_TRUE(session.isLoading());
    EXPECT_FALSE(session.isFinished());
    EXPECT_FALSE(session.error().has_value());

    lastCall().answer(completionWith({QStringLiteral("fresh")}));
    drainMainThread();
    EXPECT_EQ(second.text, QStringLiteral("fresh"));
    EXPECT_EQ(first.calls, 0);
}

TEST_F(ChatSessionTest, ACommandRunsInAFreshConversationWithItsOwnModel)
{
    // The command's chosen model decides both the provider and the model name that reach the
    // client.
    const AIModel chosen{QStringLiteral("Anthropic"), QStringLiteral("s"), QStringLiteral("claude-x"),
                         QStringLiteral("Claude X"), QStringLiteral("i"), QStringLiteral("advanced")};
    const PromptTemplate t{QStringLiteral("proofread"), QStringLiteral("Sys"), QStringLiteral("Fix."), false, {}, false, {}};
    session.send(Command::make(QStringLiteral("Proofread"), t, {.data = QStringLiteral("teh"), .chosenModel = chosen}), {});
    EXPECT_EQ(lastCall().provider, QStringLiteral("Anthropic"));
    EXPECT_EQ(lastCall().query.model, QStringLiteral("claude-x"));
    // A new conversation with two messages; the second send checks that the second one carries the
    // template's "Fix." text.
    EXPECT_EQ(session.conversation()->messages().size(), 2);

    session.send(Command::make(QStringLiteral("Proofread"), t), {});
    // Without a chosen model, the provider and model come from the settings' user default.
    const AIModel fallback = AppSettings().value().userDefaultModel();
    EXPECT_EQ(session.provider(), fallback.provider);
    EXPECT_EQ(lastCall().query.model, fallback.model);
    ASSERT_EQ(lastCall().query.messages.size(), 2);
    EXPECT_EQ(lastCall().query.messages[1].content, QStringLiteral("Fix."));
}

TEST_F(ChatSessionTest, LastAssistantMessage)
{
    EXPECT_EQ(session.lastAssistantMessage(), nullptr);
    session.conversation()->append(userMessage(QStringLiteral("q")));
    // A user message alone still gives no assistant message.
    EXPECT_EQ(session.lastAssistantMessage(), nullptr);
    auto answer = std::make_shared<Message>(Message::newId(), ChatRole::assistant, QStringLiteral("a"), false);
    session.conversation()->append(answer);
    EXPECT_EQ(session.lastAssistantMessage(), answer);
}

TEST(ChatSessionDefaults, ASessionWithoutAModelTakesTheSettingsDefaultModel)
{
    const AIModel fallback = AppSettings().value().userDefaultModel();
    const ConversationPtr conversation = std::make_shared<Conversation>();
    // A session built without a model takes the provider and model from the settings and starts
    // with no loading, finished, canceled or error state.
    const CommandChatSession plain(conversation);
    EXPECT_EQ(plain.provider(), fallback.provider);
    EXPECT_EQ(plain.model(), fallback.model);
    EXPECT_EQ(plain.conversation(), conversation);
    EXPECT_FALSE(plain.isLoading() || plain.isFinished() || plain.isCanceled() || plain.error().has_value());
    const CommandStreamChatSession streamed;
    EXPECT_EQ(streamed.model(), fallback.model);
    EXPECT_TRUE(streamed.conversation()->messages().isEmpty());
    // 36 characters is the length of a UUID in its hyphenated text form.
    EXPECT_EQ(streamed.conversation()->id().size(), 36);
}
