#include "llm/StreamChatSession.h"

#include "core/Log.h"

StreamChatSession::StreamChatSession(ConversationPtr conversation, QObject* parent)
    : BaseChatSession(defaultProviderAndModel().first, defaultProviderAndModel().second, std::move(conversation),
                      parent)
{
}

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
    conversation()->append(std::make_shared<Message>(Message::newId(), ChatRole::assistant, QString(), true));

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

void StreamChatSession::handleChunkFailure(const ChatError& failure)
{
    QLOG_ERROR(QStringLiteral("chat completion error: ") + failure.description());
    setError(failure);
}

void StreamChatSession::handleChunk(const ChatStreamChunk& chunk)
{
    if (m_isCanceled || chunk.choices.isEmpty())
        return;
    const ConversationPtr& transcript = conversation();
    for (const ChatStreamChunk::Choice& choice : chunk.choices) {
        if (m_isWaitingForFirstByte)
            setIsWaitingForFirstByte(false);
        MessagePtr target;
        if (!transcript->messages().isEmpty()) {
            const MessagePtr& last = transcript->messages().last();
            if (!last->isPlaceholderMessage() && last->id() == chunk.id)
                target = last;
        }
        if (!target) {
            target = std::make_shared<Message>(chunk.id, ChatRole::assistant, QString(), false);
            QList<MessagePtr> messages = transcript->messages();
            if (!messages.isEmpty())
                messages.removeLast();
            messages.append(target);
            transcript->setMessages(std::move(messages));
        }
        if (choice.content)
            target->appendContent(*choice.content);
    }
}

void StreamChatSession::setCompletionState(const std::optional<ChatError>& error)
{
    setIsSending(false);
    setIsReceiving(false);
    setIsWaitingForFirstByte(false);
    setIsFinished(true);
    if (error) {
        setError(error);
        QLOG_ERROR(QStringLiteral("chat completion error: ") + error->description());
    }
}

void StreamChatSession::cancel()
{
    setIsCanceled(true);
    if (request())
        request()->cancel();
}
