/*
 * Holds a conversation's message list and emits messagesChanged after each write to it.
 */
#include "llm/Conversation.h"

// Delegates with a fresh id from Message::newId, the same form that message ids take.
Conversation::Conversation()
    : Conversation(Message::newId(), {})
{
}

Conversation::Conversation(QString id, QList<MessagePtr> messages)
    : m_id(std::move(id))
    , m_messages(std::move(messages))
{
}

Conversation::~Conversation() = default;

void Conversation::setMessages(QList<MessagePtr> messages)
{
    // Emits even when the new list equals the old one; views are not told what changed.
    m_messages = std::move(messages);
    Q_EMIT messagesChanged();
}

void Conversation::append(MessagePtr message)
{
    m_messages.append(std::move(message));
    Q_EMIT messagesChanged();
}

void Conversation::append(const QList<MessagePtr>& messages)
{
    // One observed change for the whole batch, as one write of the list would be.
    m_messages.append(messages);
    Q_EMIT messagesChanged();
}

void Conversation::removeLast()
{
    if (m_messages.isEmpty())
        return;
    m_messages.removeLast();
    Q_EMIT messagesChanged();
}
