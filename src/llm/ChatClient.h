#pragma once

#include "llm/ChatError.h"
#include "llm/ChatWire.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// A started request. cancel() ends the transfer; the client then reports the request as
// cancelled (ChatError::Kind::cancelled) through its completion or end callback.
class ChatRequest {
public:
    virtual ~ChatRequest();
    virtual void cancel() = 0;
};
using ChatRequestPtr = std::shared_ptr<ChatRequest>;

// An OpenAI-compatible chat-completions client. Callbacks may arrive on any thread; the
// sessions hand each to the main thread before touching their state.
class ChatClient {
public:
    using CompletionCallback = std::function<void(const ChatResult<ChatCompletion>&)>;
    using StreamResultCallback = std::function<void(const ChatResult<ChatStreamChunk>&)>;
    using StreamEndCallback = std::function<void(const std::optional<ChatError>&)>;

    virtual ~ChatClient();
    // A plain request: `completion` is called exactly once.
    virtual ChatRequestPtr chats(const ChatQuery& query, CompletionCallback completion) = 0;
    // A streamed request: `onResult` once per chunk or failed payload, in arrival order,
    // then `onEnd` once, with the transport error if there was one.
    virtual ChatRequestPtr chatsStream(const ChatQuery& query, StreamResultCallback onResult,
                                       StreamEndCallback onEnd) = 0;
};
using ChatClientPtr = std::shared_ptr<ChatClient>;
// Makes the client for one request, given the session's provider.
using ChatClientFactory = std::function<ChatClientPtr(const QString& provider)>;

// How one client reaches the gateway. Made anew for every request.
struct ChatClientConfiguration {
    QString accessToken; // the empty text when nobody is signed in
    QString scheme = QStringLiteral("https");
    QString host;
    int port = 443;
    QString basePath = QStringLiteral("/v1");
    // Longest wait for the next data of a request before it fails as timed out.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // Sent with every request, after the standard ones: the "provider" header.
    QList<std::pair<QByteArray, QByteArray>> extraHeaders;
    // TLS settings for the requests (the test CA in tests); the system's when absent.
    std::optional<QSslConfiguration> sslConfiguration;

    // scheme://host:port + basePath + "/chat/completions", without doubled slashes.
    QUrl chatCompletionsUrl() const;

    // The standard configuration: the backend's base URL (the product's web host on 443, or
    // 127.0.0.1:3000 in the test environment) and TLS trust; the current session's access
    // token; the "provider" header.
    static ChatClientConfiguration standard(const QString& provider);
};

// A new client with the standard configuration over the process's shared network session.
// Clients are not cached: each request reads the token afresh.
ChatClientPtr makeChatClient(const QString& provider);
