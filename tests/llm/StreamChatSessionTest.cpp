/*
 * Tests a streaming chat session against a scripted client whose log records each request and lets
 * a test feed it chunks, failures and ends by hand. Each test sends messages or a command and
 * pushes results through the recorded call. It then drains the main thread so that queued
 * deliveries land, and checks the conversation's messages and the session's flags. The fixture
 * installs the client factory before any send, so every request the session makes shows up in the
 * log. Most tests read the newest request through lastCall.
 */
#include "ScriptedChatClient.h"
#include "llm/CommandStreamChatSession.h"
#include "settings/AppSettings.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Builds the expected query messages from role and text pairs, in the given order, converting each
// C string as UTF-8; an empty list gives an empty result.
QList<ChatQueryMessage> expectedMessages(std::initializer_list<std::pair<ChatRole, const char*>> list)
{
    QList<ChatQueryMessage> result;
    for (const auto& [role, text] : list)
        result.append({role, QString::fromUtf8(text)});
    return result;
}

// Each call makes a new id through Message::newId, so two user messages with the same text still
// differ, since messages compare by id alone.
MessagePtr userMessage(const QString& text)
{
    return std::make_shared<Message>(Message::newId(), ChatRole::user, text, false);
}

// Every test starts from an empty conversation and the fixture's provider and model; lastCall and
// the query checks below compare against those two strings.
class StreamChatSessionTest : public ::testing::Test {
protected:
    StreamChatSessionTest()
        : session(QStringLiteral("OpenAI"), QStringLiteral("gpt-4o-mini"), std::make_shared<Conversation>())
    {
        // Set in the constructor, before any test body runs, so the very first send already goes
        // through the scripted client and lands in log.
        session.setClientFactory(ScriptedChatClient::factory(log));
    }

    const QList<MessagePtr>& messages() const { return session.conversation()->messages(); }
    // Dereferences the last recorded call, so it may only be used after at least one send has
    // reached the factory.
    ScriptedChatClient::Call& lastCall() { return *log->calls.back(); }

    // Declared before session, so it is destroyed after it; a session that cancels its stream on
    // destruction still finds its calls alive.
    std::shared_ptr<ScriptedChatClient::Log> log = std::make_shared<ScriptedChatClient::Log>();
    CommandStreamChatSession session;
};

} // namespace

TEST_F(StreamChatSessionTest, SendAppendsAPlaceholderAndStreamsTheWholeConversation)
{
    QList<QString> flagChanges;
    QObject::connect(&session, &StreamChatSession::isSendingChanged, [&] {
        flagChanges.append(QStringLiteral("sending=%1").arg(session.isSending()));
    });
    QObject::connect(&session, &StreamChatSession::isReceivingChanged, [&] {
        flagChanges.append(QStringLiteral("receiving=%1").arg(session.isReceiving()));
    });

    session.send({userMessage(QStringLiteral("hi"))});

    // All three changes happen inside send itself, with no draining: sending goes on and off
    // before receiving starts.
    EXPECT_EQ(flagChanges, (QList<QString>{"sending=1", "sending=0", "receiving=1"}));
    EXPECT_TRUE(session.isWaitingForFirstByte());
    EXPECT_FALSE(session.isFinished());
    EXPECT_FALSE(session.error().has_value());
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1]->isPlaceholderMessage());
    EXPECT_EQ(messages()[1]->role(), ChatRole::assistant);
    EXPECT_TRUE(messages()[1]->content().isEmpty());

    ASSERT_EQ(log->calls.size(), 1u);
    EXPECT_EQ(lastCall().provider, QStringLiteral("OpenAI"));
    EXPECT_EQ(lastCall().query.model, QStringLiteral("gpt-4o-mini"));
    EXPECT_TRUE(lastCall().query.stream);
    // The placeholder itself is part of the query, as an assistant message with empty text after
    // the user's message.
    EXPECT_EQ(lastCall().query.messages, expectedMessages({{ChatRole::user, "hi"}, {ChatRole::assistant, ""}}));
}

TEST_F(StreamChatSessionTest, ChunksBuildTheAnswerInPlace)
{
    session.send({userMessage(QStringLiteral("hi"))});
    const QString placeholderId = messages().last()->id();

    // A chunk without choices (usage figures only) changes nothing.
    lastCall().chunk(makeChunk(QStringLiteral("c1"), {}));
    // Chunks reach the session through the main thread's queue, so nothing is visible until it is
    // drained.
    drainMainThread();
    EXPECT_TRUE(session.isWaitingForFirstByte());
    EXPECT_EQ(messages().last()->id(), placeholderId);

    // A role-only first chunk ends the wait but carries no text: the placeholder stays.
    lastCall().chunk(makeChunk(QStringLiteral("c1"), {std::nullopt}));
    drainMainThread();
    EXPECT_FALSE(session.isWaitingForFirstByte());
    ASSERT_EQ(messages().size(), 2);
    EXPECT_EQ(messages().last()->id(), placeholderId);

    // The first text replaces the placeholder by the answer, with the chunk's id.
    lastCall().chunk(makeChunk(QStringLiteral("c1"), {QStringLiteral("Hel")}));
    drainMainThread();
    ASSERT_EQ(messages().size(), 2);
    // The pointer is kept so that later checks can prove that the same object grows rather than
    // being replaced.
    const MessagePtr answer = messages().last();
    EXPECT_EQ(answer->id(), QStringLiteral("c1"));
    EXPECT_FALSE(answer->isPlaceholderMessage());
    EXPECT_EQ(answer->content(), QStringLiteral("Hel"));

    // More text grows the same message object in place, one observed change per choice,
    // under any id.
    QSignalSpy contentChanges(answer.get(), &Message::contentChanged);
    // Three content changes are expected: "lo" and the two choices of c2. No list change is
    // expected, because the answer object is reused.
    QSignalSpy listChanges(session.conversation().get(), &Conversation::messagesChanged);
    lastCall().chunk(makeChunk(QStringLiteral("c1"), {QStringLiteral("lo")}));
    lastCall().chunk(makeChunk(QStringLiteral("c2"), {QStringLiteral("!"), QStringLiteral("?")}));
    drainMainThread();
    EXPECT_EQ(messages().last(), answer);
    // The id stays the one of the first text, c1, even though later text came under c2.
    EXPECT_EQ(answer->id(), QStringLiteral("c1"));
    EXPECT_EQ(answer->content(), QStringLiteral("Hello!?"));
    EXPECT_EQ(contentChanges.count(), 3);
    EXPECT_EQ(listChanges.count(), 0);
    EXPECT_EQ(messages().first()->content(), QStringLiteral("hi"));

    // Only the end marks the session finished; the text received so far stays as it is.
    lastCall().end();
    drainMainThread();
    EXPECT_FALSE(session.isReceiving());
    EXPECT_TRUE(session.isFinished());
    EXPECT_FALSE(session.error().has_value());
}

// Chunks as real gateways send them: the text of each choice accumulates for the whole
// response, whatever the ids; a chunk without text never starts, replaces or empties it.
TEST_F(StreamChatSessionTest, ChunkShapesOfRealGateways)
{
    // Builds a choice with an explicit index, so a case can send choices out of index order.
    const auto choice = [](int index, std::optional<QString> content) {
        return ChatStreamChunk::Choice{index, std::move(content)};
    };
    const auto chunkOf = [](QString id, QList<ChatStreamChunk::Choice> choices) {
        return ChatStreamChunk{std::move(id), std::move(choices)};
    };
    // One scenario: the chunks to feed, the expected final text, and the answer's id. An empty id
    // option means a fresh 36-character id is expected. The flag means the placeholder should
    // survive.
    struct Case {
        const char* name;
        QList<ChatStreamChunk> chunks;
        QString content;
        std::optional<QString> id; // the answer's id; none: a new one of the program's
        bool placeholder = false;  // the placeholder is still the last message
    };
    // For the index-order case, index 0 collects "A" then "a" and index 1 collects "B" then "b";
    // joining the indexes in order gives "AaBb", whatever order the chunks arrived in.
    const QList<Case> cases = {
        {"a trailer with another id whose choice has no delta",
         {makeChunk("c1", {QStringLiteral("Hello")}), makeChunk("c1", {QStringLiteral(", world")}),
          makeChunk("cf-1", {std::nullopt})},
         QStringLiteral("Hello, world"), QStringLiteral("c1")},
        {"a trailer with an empty id",
         {makeChunk("c1", {QStringLiteral("Hello")}), makeChunk("", {std::nullopt}), makeChunk("", {})},
         QStringLiteral("Hello"), QStringLiteral("c1")},
        {"an empty text under another id",
         {makeChunk("c1", {QStringLiteral("Hello")}), makeChunk("c2", {QString()})}, QStringLiteral("Hello"),
         QStringLiteral("c1")},
        {"the id changes after the first chunk",
         {makeChunk("c1", {QStringLiteral("Hel")}), makeChunk("c2", {QStringLiteral("lo")}),
          makeChunk("c3", {QStringLiteral(", world")})},
         QStringLiteral("Hello, world"), QStringLiteral("c1")},
        {"the answer takes the id of its first text",
         {makeChunk("role", {QString()}), makeChunk("text", {QStringLiteral("Hi")})}, QStringLiteral("Hi"),
         QStringLiteral("text")},
        {"no id at all", {makeChunk("", {QStringLiteral("Hi")}), makeChunk("", {QStringLiteral(" there")})},
         QStringLiteral("Hi there"), std::nullopt},
        {"choices in index order, whatever their order of arrival",
         {chunkOf("c1", {choice(1, QStringLiteral("B"))}), chunkOf("c1", {choice(0, QStringLiteral("A"))}),
          chunkOf("c2", {choice(1, QStringLiteral("b")), choice(0, QStringLiteral("a"))})},
         QStringLiteral("AaBb"), QStringLiteral("c1")},
        {"chunks without text only", {makeChunk("c1", {std::nullopt}), makeChunk("c2", {QString()})}, QString(),
         std::nullopt, true},
    };
    // Clearing the conversation before each send makes every case start from one user message and
    // a new placeholder, so the size check of 2 holds in every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.conversation()->setMessages({});
        session.send({userMessage(QStringLiteral("hi"))});
        const MessagePtr placeholder = messages().last();
        for (const ChatStreamChunk& chunk : c.chunks)
            lastCall().chunk(chunk);
        lastCall().end();
        drainMainThread();
        EXPECT_FALSE(session.error().has_value());
        EXPECT_FALSE(session.isWaitingForFirstByte());
        ASSERT_EQ(messages().size(), 2);
        const MessagePtr answer = messages().last();
        EXPECT_EQ(answer->content(), c.content);
        // Identity with the placeholder holds only in the text-free case; any chunk with text must
        // replace it by a new object.
        EXPECT_EQ(answer == placeholder, c.placeholder);
        EXPECT_EQ(answer->isPlaceholderMessage(), c.placeholder);
        if (c.id)
            EXPECT_EQ(answer->id(), *c.id);
        else
            EXPECT_EQ(answer->id().size(), 36) << answer->id().toStdString();
    }
}

// The views tell messages apart by id: a gateway that uses one id for every answer does
// not make a follow-up's answer take the place of the first.
TEST_F(StreamChatSessionTest, AnAnswerNeverTakesTheIdOfAnotherMessage)
{
    // Both answers arrive under the same chunk id; only the first answer may take it, so the
    // second must get an id of its own.
    session.send({userMessage(QStringLiteral("one"))});
    lastCall().chunk(makeChunk(QStringLiteral("same"), {QStringLiteral("First")}));
    lastCall().end();
    drainMainThread();
    session.send({userMessage(QStringLiteral("two"))});
    lastCall().chunk(makeChunk(QStringLiteral("same"), {QStringLiteral("Second")}));
    lastCall().end();
    drainMainThread();

    ASSERT_EQ(messages().size(), 4);
    EXPECT_EQ(messages()[1]->id(), QStringLiteral("same"));
    EXPECT_EQ(messages()[1]->content(), QStringLiteral("First"));
    EXPECT_NE(messages()[3]->id(), QStringLiteral("same"));
    EXPECT_EQ(messages()[3]->content(), QStringLiteral("Second"));
}

// An end with no chunks at all still ends the wait and clears the flags, leaving the empty
// placeholder as the answer.
TEST_F(StreamChatSessionTest, AStreamWithoutChunksLeavesThePlaceholder)
{
    session.send({userMessage(QStringLiteral("hi"))});
    lastCall().end();
    drainMainThread();
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages().last()->isPlaceholderMessage());
    EXPECT_FALSE(session.isWaitingForFirstByte());
    EXPECT_FALSE(session.isSending());
    EXPECT_FALSE(session.isReceiving());
    EXPECT_TRUE(session.isFinished());
}

TEST_F(StreamChatSessionTest, AFailedChunkIsLoggedAndKeptWhileTheStreamGoesOn)
{
    LogCapture capture;
    session.send({userMessage(QStringLiteral("secret words"))});
    lastCall().chunk(makeChunk(QStringLiteral("c1"), {QStringLiteral("Half")}));
    // A completion error built from a message, a code, no status and a type, compared whole after
    // it passes through the session.
    const ChatCompletionError quota{QStringLiteral("Quota used up"), QStringLiteral("quorbel"), std::nullopt,
                                    QStringLiteral("free_quota_exceeded")};
    lastCall().fail(ChatError::completion(quota));
    drainMainThread();
    ASSERT_TRUE(session.error().has_value());
    EXPECT_EQ(session.error()->completionError(), quota);
    // A failure delivered as a chunk does not stop receiving: the stream stays open and the half
    // answer stays.
    EXPECT_TRUE(session.isReceiving());
    EXPECT_FALSE(session.isFinished());
    EXPECT_EQ(messages().last()->content(), QStringLiteral("Half"));
    // Exactly one error line is expected for the failure.
    EXPECT_EQ(capture.linesWith("ERROR", QStringLiteral("chat completion error: ")).size(), 1);

    // An end without error keeps the chunk's failure.
    lastCall().end();
    drainMainThread();
    EXPECT_TRUE(session.isFinished());
    ASSERT_TRUE(session.error().has_value());
    EXPECT_EQ(session.error()->completionError(), quota);
    EXPECT_EQ(messages().last()->content(), QStringLiteral("Half"));
    // The logged lines must never carry the user's text, even when an error is logged.
    EXPECT_FALSE(capture.lines().join('\n').contains(QStringLiteral("secret words")));
}

TEST_F(StreamChatSessionTest, AnEndWithAnErrorStoresIt)
{
    session.send({userMessage(QStringLiteral("hi"))});
    // An end that carries an error finishes the session without counting as a cancellation.
    lastCall().end(ChatError::timedOut());
    drainMainThread();
    EXPECT_TRUE(session.isFinished());
    EXPECT_FALSE(session.isCanceled());
    ASSERT_TRUE(session.error().has_value());
    EXPECT_EQ(session.error()->kind(), ChatError::Kind::timedOut);
}

TEST_F(StreamChatSessionTest, CancelEndsWithTheCancellationAndIgnoresLaterChunks)
{
    session.send({userMessage(QStringLiteral("hi"))});
    lastCall().chunk(makeChunk(QStringLiteral("c1"), {QStringLiteral("Part")}));
    drainMainThread();

    // Cancel takes effect synchronously: the session reports the cancellation and the call is
    // marked cancelled before any draining.
    session.cancel();
    EXPECT_TRUE(session.isCanceled());
    EXPECT_TRUE(lastCall().cancelled);
    // A chunk already on its way when the user cancelled.
    lastCall().chunk(makeChunk(QStringLiteral("c1"), {QStringLiteral(" more")}));
    drainMainThread();

    // The late " more" is dropped, so the text stays at "Part".
    EXPECT_EQ(messages().last()->content(), QStringLiteral("Part"));
    EXPECT_FALSE(session.isReceiving());
    EXPECT_TRUE(session.isFinished());
    ASSERT_TRUE(session.error().has_value());
    EXPECT_TRUE(session.error()->isCancellation());
}

TEST_F(StreamChatSessionTest, LateResultsOfASupersededRequestNeverTouchTheNewOne)
{
    session.send({userMessage(QStringLiteral("first"))});
    // The old call is kept so that the test can invoke its callbacks directly after the session
    // has moved on to a newer request.
    const std::shared_ptr<ScriptedChatClient::Call> old = log->calls.back();
    session.cancel();
    session.send({userMessage(QStringLiteral("second"))});
    drainMainThread(); // the old request's cancellation end arrives now

    EXPECT_FALSE(session.isFinished());
    EXPECT_TRUE(session.isReceiving());
    EXPECT_FALSE(session.isCanceled());
    EXPECT_FALSE(session.error().has_value());

    // A client that still calls back for the old request (chunks, failures, its end).
    old->onResult(makeChunk(QStringLiteral("old"), {QStringLiteral("stale")}));
    old->onResult(ChatError::decoding(QStringLiteral("stale")));
    old->onEnd(ChatError::timedOut());
    drainMainThread();
    EXPECT_TRUE(messages().last()->isPlaceholderMessage());
    EXPECT_TRUE(session.isWaitingForFirstByte());
    EXPECT_TRUE(session.isReceiving());
    EXPECT_FALSE(session.isFinished());
    EXPECT_FALSE(session.error().has_value());

    // A send without a cancel first also retires the running stream.
    session.send({userMessage(QStringLiteral("third"))});
    // calls[1] is the request for "second"; sending "third" must cancel it without an explicit
    // cancel.
    EXPECT_TRUE(log->calls[1]->cancelled);
    drainMainThread();
    // The cancellation end of the retired request must not mark the new one finished or give it an
    // error.
    EXPECT_FALSE(session.isFinished());
    EXPECT_FALSE(session.error().has_value());
}

TEST_F(StreamChatSessionTest, RegenerateDropsOnlyATrailingAnswer)
{
    // With an empty conversation there is nothing to regenerate, so no request is made.
    session.regenerate();
    EXPECT_TRUE(log->calls.empty());

    session.send({userMessage(QStringLiteral("hi"))});
    lastCall().chunk(makeChunk(QStringLiteral("c1"), {QStringLiteral("Answer")}));
    lastCall().end();
    drainMainThread();

    session.regenerate();
    ASSERT_EQ(log->calls.size(), 2u);
    // Regenerating replaces the trailing answer with a new placeholder, so the query is the user
    // message plus an empty assistant message, not the old answer.
    EXPECT_EQ(lastCall().query.messages, expectedMessages({{ChatRole::user, "hi"}, {ChatRole::assistant, ""}}));
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages().last()->isPlaceholderMessage());

    // With a user message last nothing is removed.
    session.conversation()->setMessages({userMessage(QStringLiteral("only"))});
    // With no trailing answer only a placeholder is appended; the user message stays the last real
    // message.
    session.regenerate();
    EXPECT_EQ(lastCall().query.messages, expectedMessages({{ChatRole::user, "only"}, {ChatRole::assistant, ""}}));
}

TEST_F(StreamChatSessionTest, AFollowUpResendsTheWholeTranscript)
{
    // The template gives a system text "Sys" and a user text "Explain."; these become the first
    // two messages of the conversation.
    const CommandPtr command = Command::make(
        QStringLiteral("Explain"),
        PromptTemplate{QStringLiteral("explain"), QStringLiteral("Sys"), QStringLiteral("Explain."), false, {}, false, {}});
    session.send(command);
    lastCall().chunk(makeChunk(QStringLiteral("c1"), {QStringLiteral("It is.")}));
    lastCall().end();
    drainMainThread();

    session.send({userMessage(QStringLiteral("Why?"))});
    // The follow-up query repeats the system, user and answer messages before the new question and
    // its placeholder.
    EXPECT_EQ(lastCall().query.messages, expectedMessages({{ChatRole::system, "Sys"},
                                                           {ChatRole::user, "Explain."},
                                                           {ChatRole::assistant, "It is."},
                                                           {ChatRole::user, "Why?"},
                                                           {ChatRole::assistant, ""}}));
}

TEST_F(StreamChatSessionTest, ACommandStartsAFreshConversationWithItsModel)
{
    const AIModel chosen{QStringLiteral("Anthropic"), QStringLiteral("s"), QStringLiteral("claude-x"),
                         QStringLiteral("Claude X"), QStringLiteral("i"), QStringLiteral("advanced")};
    // No system text is set here, so the command contributes only its user instruction.
    const PromptTemplate t{QStringLiteral("t"), std::nullopt, QStringLiteral("Go."), false, {}, false, {}};
    session.send({userMessage(QStringLiteral("old"))});
    // The chosen model overrides the session's provider and model, and the old "hi" conversation
    // is dropped: only the command's message and the placeholder are sent.
    session.send(Command::make(QStringLiteral("A"), t, {.chosenModel = chosen}));
    EXPECT_EQ(lastCall().provider, QStringLiteral("Anthropic"));
    EXPECT_EQ(lastCall().query.model, QStringLiteral("claude-x"));
    EXPECT_EQ(lastCall().query.messages, expectedMessages({{ChatRole::user, "Go."}, {ChatRole::assistant, ""}}));

    // Read from the settings at run time, so the expectation follows whatever default model the
    // settings hold.
    const AIModel fallback = AppSettings().value().userDefaultModel();
    session.send(Command::make(QStringLiteral("B"), t));
    EXPECT_EQ(lastCall().provider, fallback.provider);
    EXPECT_EQ(lastCall().query.model, fallback.model);

    // Without any instruction only the placeholder is sent.
    session.send(Command::make(QStringLiteral("C"), PromptTemplate{QStringLiteral("t"), {}, {}, false, {}, false, {}}));
    // With neither system text nor instruction, the query holds the placeholder alone.
    EXPECT_EQ(lastCall().query.messages, expectedMessages({{ChatRole::assistant, ""}}));
}

TEST(StreamChatSessionLifetime, ASessionGoneBeforeItsStreamEndsCancelsItAndIgnoresLateCalls)
{
    auto log = std::make_shared<ScriptedChatClient::Log>();
    {
        // The session lives only inside this block, so its destruction happens while the stream is
        // still open.
        StreamChatSession session(QStringLiteral("OpenAI"), QStringLiteral("m"), std::make_shared<Conversation>());
        session.setClientFactory(ScriptedChatClient::factory(log));
        session.send({userMessage(QStringLiteral("hi"))});
    }
    ASSERT_EQ(log->calls.size(), 1u);
    EXPECT_TRUE(log->calls[0]->cancelled);
    // A callback on the destroyed session's call must be ignored; the drain below exercises that
    // path.
    log->calls[0]->onResult(makeChunk(QStringLiteral("c"), {QStringLiteral("x")}));
    drainMainThread(); // nothing left to touch: must not crash
}

TEST(Conversation, MessagesAreEqualByIdOnly)
{
    // Equality compares ids only: a and b differ in role and text but are equal, while c has a's
    // role and text but another id.
    const Message a(QStringLiteral("ID-1"), ChatRole::user, QStringLiteral("one"), false);
    const Message b(QStringLiteral("ID-1"), ChatRole::assistant, QStringLiteral("two"), false);
    const Message c(QStringLiteral("ID-2"), ChatRole::user, QStringLiteral("one"), false);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
}

TEST(Conversation, ACommandMessageKeepsItsCommandAlive)
{
    std::weak_ptr<Command> weak;
    QList<MessagePtr> messages;
    {
        const CommandPtr command = Command::make(
            QStringLiteral("A"), PromptTemplate{QStringLiteral("t"), {}, QStringLiteral("I"), false, {}, false, {}});
        weak = command;
        // The messages outlive the command's own pointer, so only they hold the command alive.
        messages = command->toMessages();
    }
    EXPECT_FALSE(weak.expired());
    // Clearing the messages drops the last owner, which frees the command.
    messages.clear();
    EXPECT_TRUE(weak.expired());
}
