/*
 * Holds the state shared by chat sessions plus the generation counter guarding it. A subclass
 * calls beginRequest, makes a client through the factory, keeps the handle with setRequest, and
 * wraps client callbacks with mainThreadPoster so only the current generation's tasks run.
 */
#include "llm/BaseChatSession.h"

#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

BaseChatSession::BaseChatSession(QString provider, QString model, ConversationPtr conversation, QObject* parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_model(std::move(model))
    , m_conversation(conversation ? std::move(conversation) : std::make_shared<Conversation>())
    , m_clientFactory(&makeChatClient)
{
}

BaseChatSession::~BaseChatSession()
{
    // A request still running would only talk to a session that is gone.
    if (m_request)
        m_request->cancel();
}

std::pair<QString, QString> BaseChatSession::defaultProviderAndModel()
{
    const AIModel model = AppSettings().value().userDefaultModel();
    return {model.provider, model.model};
}

void BaseChatSession::setProvider(const QString& provider)
{
    m_provider = provider;
    Q_EMIT providerChanged();
}

void BaseChatSession::setModel(const QString& model)
{
    m_model = model;
    Q_EMIT modelChanged();
}

void BaseChatSession::setConversation(ConversationPtr conversation)
{
    m_conversation = std::move(conversation);
    Q_EMIT conversationChanged();
}

void BaseChatSession::setError(std::optional<ChatError> error)
{
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

MessagePtr BaseChatSession::lastAssistantMessage() const
{
    const QList<MessagePtr>& messages = m_conversation->messages();
    if (messages.isEmpty() || messages.last()->role() != ChatRole::assistant)
        return nullptr;
    return messages.last();
}

void BaseChatSession::setClientFactory(ChatClientFactory factory)
{
    // An empty factory restores makeChatClient, so makeClient has a callable to call.
    m_clientFactory = factory ? std::move(factory) : ChatClientFactory(&makeChatClient);
}

quint64 BaseChatSession::beginRequest()
{
    ++m_generation;
    // std::exchange clears the handle before the cancel, so a retired generation's request is not
    // kept.
    if (ChatRequestPtr previous = std::exchange(m_request, nullptr))
        previous->cancel();
    return m_generation;
}

ChatClientPtr BaseChatSession::makeClient() const
{
    return m_clientFactory(m_provider);
}

std::function<void(std::function<void()>)> BaseChatSession::mainThreadPoster(quint64 generation)
{
    // The QPointer turns null once the session is destroyed, so a queued task can tell the session
    // is gone.
    QPointer<BaseChatSession> self(this);
    return [self, generation](std::function<void()> task) {
        // Posted to the application object, not to the session: the session may be going
        // away on the main thread while a client thread calls.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, task = std::move(task)] {
                // Both checks run on the main thread when the task is dequeued; e.g. a chunk
                // posted for generation 3 after beginRequest moved to 4 is dropped.
                if (self && self->isCurrent(generation))
                    task();
            },
            Qt::QueuedConnection);
    };
}
