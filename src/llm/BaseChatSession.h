#pragma once

#include "llm/ChatClient.h"
#include "llm/ChatError.h"
#include "llm/Conversation.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// What every chat session has: the provider and model it talks to, the conversation it
// owns, the last failure and the running request. Observed on the main thread: each
// property has a change signal, emitted on every write.
//
// Every request gets a generation. Starting a new one cancels the request still running
// and retires its generation, so its late chunks and its end never reach the newer
// request's message, flags or error.
class BaseChatSession : public QObject {
    Q_OBJECT
public:
    BaseChatSession(QString provider, QString model, ConversationPtr conversation, QObject* parent = nullptr);
    // The provider and model of the settings' default model.
    static std::pair<QString, QString> defaultProviderAndModel();
    ~BaseChatSession() override;

    const QString& provider() const { return m_provider; }
    void setProvider(const QString& provider);
    const QString& model() const { return m_model; }
    void setModel(const QString& model);
    const ConversationPtr& conversation() const { return m_conversation; }
    void setConversation(ConversationPtr conversation);
    const std::optional<ChatError>& error() const { return m_error; }
    void setError(std::optional<ChatError> error);
    // The handle of the last request started; used only to cancel it.
    const ChatRequestPtr& request() const { return m_request; }

    // The last message when it is the assistant's; else none.
    virtual MessagePtr lastAssistantMessage() const;

    // Where clients come from; makeChatClient unless replaced (tests).
    void setClientFactory(ChatClientFactory factory);

Q_SIGNALS:
    void providerChanged();
    void modelChanged();
    void conversationChanged();
    void errorChanged();

protected:
    // Retires the current generation, cancels its request if it still runs, and returns
    // the new generation.
    quint64 beginRequest();
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    void setRequest(ChatRequestPtr request) { m_request = std::move(request); }
    ChatClientPtr makeClient() const;
    // A callback for the client: it hands `task` to the main thread as a task of its own,
    // where it runs only while the session exists and `generation` is still current. Safe
    // to call from any thread, also while the session is being destroyed.
    std::function<void(std::function<void()>)> mainThreadPoster(quint64 generation);

private:
    QString m_provider;
    QString m_model;
    ConversationPtr m_conversation;
    std::optional<ChatError> m_error;
    ChatRequestPtr m_request;
    ChatClientFactory m_clientFactory;
    quint64 m_generation = 0;
};
