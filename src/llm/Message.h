#pragma once

#include "llm/ChatRole.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

// One message of a chat transcript. Shared by reference: the conversation and the views
// hold the same object, and a streamed answer grows in place through `setContent`, so views
// showing it refresh without the conversation being rebuilt. Main thread only.
class Message : public QObject {
    Q_OBJECT
public:
    Message(QString id, ChatRole role, QString content, bool isPlaceholderMessage,
            QDateTime createdAt = QDateTime::currentDateTime());
    ~Message() override;

    // A new UUID in its canonical upper-case 36-character form (ids of messages and
    // conversations the program makes).
    static QString newId();

    const QString& id() const { return m_id; }
    ChatRole role() const { return m_role; }
    const QString& content() const { return m_content; }
    // Emits contentChanged on every write.
    void setContent(const QString& content);
    // Appends in place (amortised, no copy of what is already there); emits contentChanged.
    void appendContent(const QString& text);
    // How many times setContent replaced the content: while it stays the same, the content only
    // grew at its end (a reader that kept its length knows what was added, without comparing).
    quint64 contentReplacements() const { return m_contentReplacements; }
    bool isPlaceholderMessage() const { return m_isPlaceholderMessage; }
    const QDateTime& createdAt() const { return m_createdAt; }

    // Messages are the same message exactly when their ids are equal.
    bool operator==(const Message& other) const { return m_id == other.m_id; }

Q_SIGNALS:
    void contentChanged();

private:
    const QString m_id;
    const ChatRole m_role;
    QString m_content;
    quint64 m_contentReplacements = 0;
    const bool m_isPlaceholderMessage;
    const QDateTime m_createdAt;
};

using MessagePtr = std::shared_ptr<Message>;
