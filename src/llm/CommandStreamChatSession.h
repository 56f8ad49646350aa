#pragma once

#include "llm/Command.h"
#include "llm/StreamChatSession.h"

// Runs a command as a streamed request in a fresh conversation (one per result page).
class CommandStreamChatSession : public StreamChatSession {
    Q_OBJECT
public:
    using StreamChatSession::StreamChatSession;
    using StreamChatSession::send;

    // Clears the conversation, takes the command's model (else the settings' default
    // model) and sends the command's opening messages.
    void send(const CommandPtr& command);
};
