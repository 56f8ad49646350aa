#pragma once

#include "llm/BaseChatSession.h"

#include <map>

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
    // Applies one chunk. The text of each choice accumulates, by the choice's index, for the
    // whole response, whatever the chunks' ids: gateways change the id after the first chunk
    // or send trailers (content-filter results, usage) under another id or none. The answer
    // shows the choices' texts in index order. The first text of the response replaces the
    // placeholder by the answer, whose id is that chunk's id (a new one when it is empty or
    // already names another message); a chunk without text never starts, replaces or empties
    // an answer.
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
    // The answer of the current response, made (in place of its placeholder) when missing.
    MessagePtr answerMessage(const QString& chunkId);

    bool m_isSending = false;
    bool m_isReceiving = false;
    bool m_isWaitingForFirstByte = false;
    bool m_isFinished = false;
    bool m_isCanceled = false;
    // The current response: its placeholder, its answer once text arrived, and the text of
    // each choice by index.
    MessagePtr m_placeholder;
    MessagePtr m_answer;
    std::map<int, QString> m_choiceTexts;
};
