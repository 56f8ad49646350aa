/*
 * Starts a streamed run of a command in a cleared conversation.
 */
#include "llm/CommandStreamChatSession.h"

#include "settings/AppSettings.h"

void CommandStreamChatSession::send(const CommandPtr& command)
{
    // StreamChatSession::send queries the whole transcript, so clearing keeps earlier runs out of
    // it.
    conversation()->setMessages({});
    const AIModel chosen = command->chosenModel ? *command->chosenModel : AppSettings().value().userDefaultModel();
    setProvider(chosen.provider);
    setModel(chosen.model);
    StreamChatSession::send(command->toMessages());
}
