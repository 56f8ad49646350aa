#pragma once

#include "llm/ChatSession.h"
#include "llm/Command.h"

// Runs a command as a plain request in a fresh conversation.
class CommandChatSession : public ChatSession {
    Q_OBJECT
public:
    using ChatSession::ChatSession;
    using ChatSession::send;

    // Clears the conversation, takes the command's model (else the settings' default
    // model) and sends the command's opening messages.
    void send(const CommandPtr& command, Completion completion);
};
