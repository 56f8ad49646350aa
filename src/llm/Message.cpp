/*
 * Builds messages and their ids, and updates their content in place so that views are notified.
 */
#include "llm/Message.h"

#include <QUuid>

Message::Message(QString id, ChatRole role, QString content, bool isPlaceholderMessage, QDateTime createdAt)
    : m_id(std::move(id))
    , m_role(role)
    , m_content(std::move(content))
    , m_isPlaceholderMessage(isPlaceholderMessage)
    , m_createdAt(std::move(createdAt))
{
}

Message::~Message() = default;

QString Message::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void Message::setContent(const QString& content)
{
    m_content = content;
    // Only replacements are counted: appendContent leaves the count alone, so readers can tell
    // growth from a rewrite.
    ++m_contentReplacements;
    Q_EMIT contentChanged();
}

void Message::appendContent(const QString& text)
{
    m_content.append(text);
    Q_EMIT contentChanged();
}
