/*
 * Builds the gateway URL and the standard client configuration; makeChatClient wraps a freshly
 * made configuration in a NetworkChatClient.
 */
#include "llm/ChatClient.h"

#include "core/Network.h"
#include "api/QuorbelService.h"
#include "llm/NetworkChatClient.h"

ChatRequest::~ChatRequest() = default;
ChatClient::~ChatClient() = default;

QUrl ChatClientConfiguration::chatCompletionsUrl() const
{
    QString path = basePath;
    // Trailing slashes go and one leading slash is added, e.g. "v1/" becomes "/v1" and the path
    // "/v1/chat/completions"; an empty base path gives "/chat/completions".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!path.isEmpty() && !path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(path + QStringLiteral("/chat/completions"));
    return url;
}

ChatClientConfiguration ChatClientConfiguration::standard(const QString& provider)
{
    ChatClientConfiguration configuration;
    configuration.accessToken = QuorbelService::accessToken();
    // The gateway lives on the backend's host, with the same TLS trust.
    const QUrl base = baseURL();
    configuration.scheme = base.scheme();
    configuration.host = base.host();
    // A base URL with no explicit port falls back to 443.
    configuration.port = base.port(443);
    configuration.sslConfiguration = network::sslConfiguration();
    // The provider goes as UTF-8 in a header named "provider".
    configuration.extraHeaders.append({QByteArrayLiteral("provider"), provider.toUtf8()});
    return configuration;
}

ChatClientPtr makeChatClient(const QString& provider)
{
    return std::make_shared<NetworkChatClient>(ChatClientConfiguration::standard(provider));
}
