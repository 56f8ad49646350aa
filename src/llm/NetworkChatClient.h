#pragma once

#include "llm/ChatClient.h"

#include <QNetworkRequest>

class QNetworkAccessManager;

// The chat client over QNetworkAccessManager. Lives on the main thread, like the manager;
// its callbacks arrive there too, from the replies' signals.
class NetworkChatClient : public ChatClient {
public:
    // `manager` null: the process's shared network session.
    explicit NetworkChatClient(ChatClientConfiguration configuration, QNetworkAccessManager* manager = nullptr);
    ~NetworkChatClient() override;

    ChatRequestPtr chats(const ChatQuery& query, CompletionCallback completion) override;
    ChatRequestPtr chatsStream(const ChatQuery& query, StreamResultCallback onResult, StreamEndCallback onEnd) override;

    const ChatClientConfiguration& configuration() const { return m_configuration; }
    // POST target and headers: "Content-Type", "Authorization" and the extra headers.
    QNetworkRequest makeRequest() const;

private:
    ChatClientConfiguration m_configuration;
    QNetworkAccessManager* m_manager;
};
