/*
 * Runs a command as one non-streamed request in a conversation cleared first.
 */
#include "llm/CommandChatSession.h"

#include "settings/AppSettings.h"

void CommandChatSession::send(const CommandPtr& command, Completion completion)
{
    // Cleared first, so nothing from an earlier run is sent with this command.
    conversation()->setMessages({});
    const AIModel chosen = command->chosenModel ? *command->chosenModel : AppSettings().value().userDefaultModel();
    setProvider(chosen.provider);
    setModel(chosen.model);
    ChatSession::send(command->toMessages(), std::move(completion));
}
