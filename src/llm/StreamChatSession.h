#pragma once

#include "llm/BaseChatSession.h"

// Sends the conversation as a streamed request and builds the answer in the conversation
// chunk by chunk; also regenerates the last answer and cancels. The result page and the
// follow-up input use it.
class StreamChatSession : public BaseChatSession {
    Q_OBJECT
public:
    using BaseChatSession::BaseChatSession;
    // With the settings' default model (the floating toolbar's way, with a new conversation).
    explicit StreamChatSession(ConversationPtr conversation = std::make_shared<Conversation>(), QObject* parent = nullptr);

    bool isSending() const { return m_isSending; }
    bool isReceiving() const { return m_isReceiving; }
    bool isWaitingForFirstByte() const { return m_isWaitingForFirstByte; }
    bool isFinished() const { return m_isFinished; }
    bool isCanceled() const { return m_isCanceled; }

    // Drops a trailing assistant answer and sends the conversation again; nothing when the
    // conversation is empty.
    virtual void regenerate();
    // Appends `messages` and an empty placeholder answer, then starts the streamed request
    // for the whole conversation; returns once it has started. A stream of this session
    // still running is cancelled and never reports.
    virtual void send(const QList<MessagePtr>& messages);
    // Applies one chunk: the first chunk with choices replaces the placeholder by a message
    // with the chunk's id; chunks with that id append to it; another id starts a new answer.
    virtual void handleChunk(const ChatStreamChunk& chunk);
    // Applies the end of the stream, with its error if any (a cancellation included).
    virtual void setCompletionState(const std::optional<ChatError>& error);
    // Cancels the running stream; its end then reports the cancellation in `error`.
    virtual void cancel();

Q_SIGNALS:
    void isSendingChanged();
    void isReceivingChanged();
    void isWaitingForFirstByteChanged();
    void isFinishedChanged();
    void isCanceledChanged();

protected:
    void setIsSending(bool value);
    void setIsReceiving(bool value);
    void setIsWaitingForFirstByte(bool value);
    void setIsFinished(bool value);
    void setIsCanceled(bool value);

private:
    void chatStream(const ChatClientPtr& client, const ChatQuery& query, quint64 generation);
    void handleChunkFailure(const ChatError& failure);

    bool m_isSending = false;
    bool m_isReceiving = false;
    bool m_isWaitingForFirstByte = false;
    bool m_isFinished = false;
    bool m_isCanceled = false;
};
