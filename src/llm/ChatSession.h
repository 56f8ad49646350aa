#pragma once

#include "llm/BaseChatSession.h"

#include <functional>

// Sends the conversation as one plain (non-streamed) request and hands the whole answer
// text to a completion. The floating toolbar's replace actions use it.
class ChatSession : public BaseChatSession {
    Q_OBJECT
public:
    // Receives the answer text (choices joined without separator) or the failure.
    using Completion = std::function<void(const ChatResult<QString>&)>;

    using BaseChatSession::BaseChatSession;
    // With the settings' default model (the floating toolbar's way, with a new conversation).
    explicit ChatSession(ConversationPtr conversation = std::make_shared<Conversation>(), QObject* parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    bool isFinished() const { return m_isFinished; }
    bool isCanceled() const { return m_isCanceled; }

    // Appends `messages`, then sends the whole conversation; returns at once. A request of
    // this session still running is cancelled and never reports.
    virtual void send(const QList<MessagePtr>& messages, Completion completion);
    // Applies the client's answer: a cancellation is dropped silently; any other failure
    // goes to `error` and the completion; an answer goes to the completion.
    virtual void handleResult(const ChatResult<ChatCompletion>& result, const Completion& completion);
    // Cancels the running request. isLoading stays until the client reports the end.
    virtual void cancel();

Q_SIGNALS:
    void isLoadingChanged();
    void isFinishedChanged();
    void isCanceledChanged();

protected:
    void setIsLoading(bool value);
    void setIsFinished(bool value);
    void setIsCanceled(bool value);

private:
    bool m_isLoading = false;
    bool m_isFinished = false;
    bool m_isCanceled = false;
};
