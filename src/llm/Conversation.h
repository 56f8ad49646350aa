#pragma once

#include "llm/Message.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

// A chat transcript, oldest message first. Every change of the list emits messagesChanged;
// a change of one message's text is that message's own signal. Main thread only.
class Conversation : public QObject {
    Q_OBJECT
public:
    // A new conversation: a new upper-case UUID as id, no messages.
    Conversation();
    Conversation(QString id, QList<MessagePtr> messages);
    ~Conversation() override;

    const QString& id() const { return m_id; }

    const QList<MessagePtr>& messages() const { return m_messages; }
    void setMessages(QList<MessagePtr> messages);
    void append(MessagePtr message);
    void append(const QList<MessagePtr>& messages);
    // Removes the last message, when there is one.
    void removeLast();

Q_SIGNALS:
    void messagesChanged();

private:
    const QString m_id;
    QList<MessagePtr> m_messages;
};

using ConversationPtr = std::shared_ptr<Conversation>;
