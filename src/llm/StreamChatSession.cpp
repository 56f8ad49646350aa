/*
 * Streams one chat answer into the shared conversation. send appends the messages and an empty
 * assistant placeholder, then starts a streamed request. handleChunk replaces the placeholder with
 * the answer on the first text and grows it, and setCompletionState settles the flags at the end.
 * Chunks and the end come back through mainThreadPoster, tagged with the request's generation.
 */
#include "llm/StreamChatSession.h"

#include "core/Log.h"

#include <algorithm>

StreamChatSession::StreamChatSession(ConversationPtr conversation, QObject* parent)
    : BaseChatSession(defaultProviderAndModel().first, defaultProviderAndModel().second, std::move(conversation),
                      parent)
{
}

// Like the other flag setters, this emits its signal on every call, even when the value is
// unchanged.
void StreamChatSession::setIsSending(bool value)
{
    m_isSending = value;
    Q_EMIT isSendingChanged();
}

void StreamChatSession::setIsReceiving(bool value)
{
    m_isReceiving = value;
    Q_EMIT isReceivingChanged();
}

void StreamChatSession::setIsWaitingForFirstByte(bool value)
{
    m_isWaitingForFirstByte = value;
    Q_EMIT isWaitingForFirstByteChanged();
}

void StreamChatSession::setIsFinished(bool value)
{
    m_isFinished = value;
    Q_EMIT isFinishedChanged();
}

void StreamChatSession::setIsCanceled(bool value)
{
    m_isCanceled = value;
    Q_EMIT isCanceledChanged();
}

// Removes a trailing assistant message, then resends the transcript with nothing added; an empty
// transcript does nothing.
void StreamChatSession::regenerate()
{
    const ConversationPtr& transcript = conversation();
    if (transcript->messages().isEmpty())
        return;
    if (transcript->messages().last()->role() == ChatRole::assistant)
        transcript->removeLast();
    send({});
}

void StreamChatSession::send(const QList<MessagePtr>& messages)
{
    const quint64 generation = beginRequest();
    conversation()->append(messages);
    setIsSending(true);
    setIsWaitingForFirstByte(true);
    setIsFinished(false);
    setIsCanceled(false);
    setError(std::nullopt);
    // The placeholder stands in until text arrives; m_answer and m_choiceTexts are reset so the
    // new answer reuses nothing from the last one.
    m_placeholder = std::make_shared<Message>(Message::newId(), ChatRole::assistant, QString(), true);
    m_answer.reset();
    m_choiceTexts.clear();
    conversation()->append(m_placeholder);

    ChatQuery query;
    query.messages = ChatQuery::messagesFrom(conversation()->messages());
    query.stream = true;
    chatStream(makeClient(), query, generation);

    setIsSending(false);
    setIsReceiving(true);
}

void StreamChatSession::chatStream(const ChatClientPtr& client, const ChatQuery& baseQuery, quint64 generation)
{
    ChatQuery query = baseQuery;
    query.model = model();
    const auto post = mainThreadPoster(generation);
    setRequest(client->chatsStream(
        query,
        [this, post](const ChatResult<ChatStreamChunk>& result) {
            post([this, result] {
                if (result.isSuccess())
                    handleChunk(result.value());
                else
                    handleChunkFailure(result.error());
            });
        },
        [this, post](const std::optional<ChatError>& error) {
            post([this, error] { setCompletionState(error); });
        }));
}

// Records the error without touching the flags; the finished state is left to setCompletionState.
void StreamChatSession::handleChunkFailure(const ChatError& failure)
{
    QLOG_ERROR(QStringLiteral("chat completion error: ") + failure.description());
    setError(failure);
}

void StreamChatSession::handleChunk(const ChatStreamChunk& chunk)
{
    // Chunks that arrive after cancel are dropped. The first chunk with choices ends the wait for
    // the first byte, even when its text is empty.
    if (m_isCanceled || chunk.choices.isEmpty())
        return;
    if (m_isWaitingForFirstByte)
        setIsWaitingForFirstByte(false);
    for (const ChatStreamChunk::Choice& choice : chunk.choices) {
        if (!choice.content || choice.content->isEmpty())
            continue;
        const MessagePtr answer = answerMessage(chunk.id);
        m_choiceTexts[choice.index] += *choice.content;
        // m_choiceTexts is ordered by choice index, and the answer shows every choice joined in
        // that order. Text for the highest index so far only extends the end; otherwise the whole
        // text is rebuilt. For example, index 1 "B" and then index 0 "A" appends "B", then sets
        // "AB".
        if (m_choiceTexts.rbegin()->first == choice.index) {
            answer->appendContent(*choice.content); // the usual case: grows in place
            continue;
        }
        QString text;
        for (const auto& [index, choiceText] : m_choiceTexts)
            text += choiceText;
        answer->setContent(text);
    }
}

// Made once per request, on the first non-empty text; the transcript is copied, edited and written
// back with one setMessages, so views see a single change.
MessagePtr StreamChatSession::answerMessage(const QString& chunkId)
{
    if (m_answer)
        return m_answer;
    const ConversationPtr& transcript = conversation();
    QList<MessagePtr> messages = transcript->messages();
    // Views tell messages apart by id: an answer never takes one that is empty or taken.
    const bool taken = std::any_of(messages.cbegin(), messages.cend(),
                                   [&](const MessagePtr& message) { return message->id() == chunkId; });
    m_answer = std::make_shared<Message>(chunkId.isEmpty() || taken ? Message::newId() : chunkId, ChatRole::assistant,
                                         QString(), false);
    // The answer takes the placeholder's place, or goes at the end when the placeholder is no
    // longer in the transcript.
    const qsizetype at = messages.indexOf(m_placeholder);
    if (at >= 0)
        messages[at] = m_answer;
    else
        messages.append(m_answer);
    transcript->setMessages(std::move(messages));
    return m_answer;
}

void StreamChatSession::setCompletionState(const std::optional<ChatError>& error)
{
    setIsSending(false);
    setIsReceiving(false);
    setIsWaitingForFirstByte(false);
    setIsFinished(true);
    // Only an error passed here is set, so an error that an earlier chunk set stays when the
    // stream ends without one.
    if (error) {
        setError(error);
        QLOG_ERROR(QStringLiteral("chat completion error: ") + error->description());
    }
}

void StreamChatSession::cancel()
{
    // Marked first, so chunks that still arrive are ignored; there may be no request to cancel.
    setIsCanceled(true);
    if (request())
        request()->cancel();
}
