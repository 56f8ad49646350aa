/*
 * Constructs and destroys messages that hold their command.
 */
#include "llm/CommandMessage.h"

#include "llm/Command.h"

CommandMessage::CommandMessage(QString id, ChatRole role, QString content, bool isPlaceholderMessage,
                               QDateTime createdAt, std::shared_ptr<Command> command)
    : Message(std::move(id), role, std::move(content), isPlaceholderMessage, std::move(createdAt))
    , m_command(std::move(command))
{
}

// Defined here, where Command is complete, since the header only forward-declares it.
CommandMessage::~CommandMessage() = default;
