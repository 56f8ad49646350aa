/*
 * Sends the conversation as one non-streamed request and reports the joined answer text. send
 * takes a new request generation, appends the messages, resets the flags and the error, builds the
 * query from the whole conversation, and stores the client's running request. The client's
 * callback goes through the poster made for that generation before handleResult updates the state
 * and calls the completion.
 */
#include "llm/ChatSession.h"


ChatSession::ChatSession(ConversationPtr conversation, QObject* parent)
    : BaseChatSession(defaultProviderAndModel().first, defaultProviderAndModel().second, std::move(conversation),
                      parent)
{
}

void ChatSession::setIsLoading(bool value)
{
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void ChatSession::setIsFinished(bool value)
{
    m_isFinished = value;
    Q_EMIT isFinishedChanged();
}

void ChatSession::setIsCanceled(bool value)
{
    m_isCanceled = value;
    Q_EMIT isCanceledChanged();
}

void ChatSession::send(const QList<MessagePtr>& messages, Completion completion)
{
    // The generation ties the later callback to this send, so a request still running from an
    // earlier send never reports.
    const quint64 generation = beginRequest();
    conversation()->append(messages);
    setIsLoading(true);
    setIsFinished(false);
    setIsCanceled(false);
    setError(std::nullopt);

    ChatQuery query;
    query.messages = ChatQuery::messagesFrom(conversation()->messages());
    query.model = model();
    query.stream = false;

    // Started before returning, so a cancel right after send reaches this request.
    const ChatClientPtr client = makeClient();
    const auto post = mainThreadPoster(generation);
    setRequest(client->chats(query, [this, post, completion](const ChatResult<ChatCompletion>& result) {
        // The result and the completion are copied into the posted call, and handleResult runs
        // only through the poster.
        post([this, result, completion] { handleResult(result, completion); });
    }));
}

void ChatSession::handleResult(const ChatResult<ChatCompletion>& result, const Completion& completion)
{
    setIsLoading(false);
    setIsFinished(true);
    if (!result.isSuccess()) {
        const ChatError& failure = result.error();
        // A cancellation leaves the error unset and never calls the completion, although isLoading
        // and isFinished have already changed.
        if (failure.isCancellation())
            return;
        setError(failure);
        if (completion)
            completion(failure);
        return;
    }
    QString text;
    // Choices without content are skipped: "Hel", none and "lo" give "Hello", and zero choices
    // give an empty string reported as a success.
    for (const std::optional<QString>& content : result.value().choiceContents) {
        if (content)
            text += *content;
    }
    if (completion)
        completion(text);
}

void ChatSession::cancel()
{
    // isCanceled is set at once, even when no request is stored.
    setIsCanceled(true);
    if (request())
        request()->cancel();
}
