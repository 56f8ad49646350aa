#pragma once

#include "llm/Message.h"

#include <memory>

class Command;

// A message made from a command: it keeps the command alive (the user message view shows
// the command's instruction and context text), also after the session moved on.
class CommandMessage : public Message {
    Q_OBJECT
public:
    CommandMessage(QString id, ChatRole role, QString content, bool isPlaceholderMessage, QDateTime createdAt,
                   std::shared_ptr<Command> command);
    ~CommandMessage() override;

    const std::shared_ptr<Command>& command() const { return m_command; }

private:
    const std::shared_ptr<Command> m_command;
};
