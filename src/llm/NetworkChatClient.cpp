#include "core/Network.h"
#include "llm/NetworkChatClient.h"

#include "api/QuorbelProvider.h"
#include "llm/ServerSentEventDecoder.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace {

// One request under way; shared by the handle and the reply's signal handlers.
struct Transfer {
    QPointer<QNetworkReply> reply;
    bool cancelledByUser = false;
    bool ended = false;
    bool answerEnded = false;   // "[DONE]" arrived: whatever follows is not read
    bool tooLong = false;       // a line, an event or a whole body outgrew the limit
    // Streamed requests: whether the answer is an event stream, known from its status and
    // content type once the first of its body (or its end) arrives. Any other answer (an
    // error page, a JSON error body) is gathered whole in `body` and read once at the end.
    std::optional<bool> eventStream;
    QByteArray body;
};

class NetworkChatRequest : public ChatRequest {
public:
    explicit NetworkChatRequest(std::shared_ptr<Transfer> transfer)
        : m_transfer(std::move(transfer))
    {
    }

    void cancel() override
    {
        if (m_transfer->ended || !m_transfer->reply)
            return;
        // Marked first: abort() reports the end before it returns.
        m_transfer->cancelledByUser = true;
        m_transfer->reply->abort();
    }

private:
    std::shared_ptr<Transfer> m_transfer;
};

// Errors Qt derives from an HTTP status. The gateway reports its failures in the body,
// which then decides, whatever the status.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || error == QNetworkReply::ProxyAuthenticationRequiredError; // a 407 from a proxy on the way
}

int httpStatus(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString reasonPhrase(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
}

std::optional<ChatError> transferError(QNetworkReply* reply, const Transfer& transfer)
{
    if (transfer.tooLong)
        return ChatError::decoding(QStringLiteral("a line, event or body of the answer is longer than %1 bytes")
                                       .arg(ServerSentEventDecoder::defaultMaximumLength));
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        return std::nullopt;
    if (transfer.cancelledByUser)
        return ChatError::cancelled();
    // Qt ends a request that outlived its transfer timeout as "operation cancelled"; only a
    // cancel of ours is the user's, this one is a failure.
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        return ChatError::timedOut();
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && isHttpStatusError(error))
        return std::nullopt;
    return ChatError::transport(static_cast<int>(error), reply->errorString());
}

// The failure that ended the transfer, if any, with the status of the answer when one came.
std::optional<ChatError> endError(QNetworkReply* reply, const Transfer& transfer)
{
    std::optional<ChatError> error = transferError(reply, transfer);
    if (error && httpStatus(reply) > 0)
        error = error->withHttpStatus(httpStatus(reply), reasonPhrase(reply));
    return error;
}

} // namespace

NetworkChatClient::NetworkChatClient(ChatClientConfiguration configuration, QNetworkAccessManager* manager)
    : m_configuration(std::move(configuration))
    , m_manager(manager ? manager : network::sharedManager())
{
}

NetworkChatClient::~NetworkChatClient() = default;

QNetworkRequest NetworkChatClient::makeRequest() const
{
    QNetworkRequest request(m_configuration.chatCompletionsUrl());
    request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Authorization"),
                         QByteArrayLiteral("Bearer ") + m_configuration.accessToken.toUtf8());
    for (const auto& [name, value] : m_configuration.extraHeaders)
        request.setRawHeader(name, value);
    request.setTransferTimeout(static_cast<int>(m_configuration.timeout.count()));
    // The bearer token must never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (m_configuration.sslConfiguration)
        request.setSslConfiguration(*m_configuration.sslConfiguration);
    return request;
}

ChatRequestPtr NetworkChatClient::chats(const ChatQuery& query, CompletionCallback completion)
{
    ChatQuery plain = query;
    plain.stream = false;
    auto transfer = std::make_shared<Transfer>();
    QNetworkReply* reply = m_manager->post(makeRequest(), plain.toJson());
    transfer->reply = reply;
    QObject::connect(reply, &QNetworkReply::finished, reply, [transfer, reply, completion = std::move(completion)] {
        transfer->ended = true;
        reply->deleteLater();
        if (const std::optional<ChatError> error = endError(reply, *transfer)) {
            completion(*error);
            return;
        }
        completion(ChatWire::decodeCompletion(reply->isOpen() ? reply->readAll() : QByteArray(), httpStatus(reply),
                                              reasonPhrase(reply)));
    });
    return std::make_shared<NetworkChatRequest>(transfer);
}

ChatRequestPtr NetworkChatClient::chatsStream(const ChatQuery& query, StreamResultCallback onResult,
                                              StreamEndCallback onEnd)
{
    ChatQuery streamed = query;
    streamed.stream = true;
    auto transfer = std::make_shared<Transfer>();
    auto decoder = std::make_shared<ServerSentEventDecoder>();
    QNetworkReply* reply = m_manager->post(makeRequest(), streamed.toJson());
    transfer->reply = reply;

    auto deliver = [transfer, reply, onResult](const QList<QByteArray>& payloads) {
        for (const QByteArray& payload : payloads) {
            if (transfer->answerEnded)
                return;
            if (ChatWire::isEndOfStream(payload)) {
                transfer->answerEnded = true;
                return;
            }
            if (auto result = ChatWire::decodeStreamPayload(payload)) {
                if (result->isSuccess())
                    onResult(*result);
                else
                    onResult(result->error().withHttpStatus(httpStatus(reply), reasonPhrase(reply)));
            }
        }
    };
    // Feeds the decoder, or gathers a body that is no event stream; a line, event or body
    // that outgrows the limit ends the transfer with an error.
    auto read = [transfer, reply, decoder, deliver] {
        if (!transfer->eventStream)
            transfer->eventStream = ChatWire::isEventStream(
                httpStatus(reply), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
        if (*transfer->eventStream) {
            deliver(decoder->feed(reply->readAll()));
            transfer->tooLong = transfer->tooLong || decoder->hasOverflowed();
        } else {
            transfer->body += reply->readAll();
            transfer->tooLong = transfer->tooLong || transfer->body.size() > decoder->maximumLength();
            if (transfer->tooLong)
                transfer->body = QByteArray();
        }
        if (transfer->tooLong && !transfer->ended)
            reply->abort(); // reports the end at once, through the handler below
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer, read] {
        if (transfer->cancelledByUser || transfer->ended || transfer->tooLong)
            return;
        read();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [transfer, reply, decoder, deliver, read, onResult, onEnd] {
        transfer->ended = true;
        reply->deleteLater();
        // An aborted reply (cancel, timeout, overflow) is closed and has nothing more to read.
        if (!transfer->cancelledByUser && !transfer->tooLong && reply->isOpen())
            read();
        // After a broken transfer a half event or half a body is dropped: the transport
        // error tells the story.
        if (!endError(reply, *transfer)) {
            if (transfer->eventStream.value_or(false)) {
                // A clean end completes a last event left without its blank line.
                deliver(decoder->finish());
            } else {
                // Not an event stream: the whole body is one answer, read once.
                onResult(ChatWire::decodeWholeStreamBody(
                    transfer->body, httpStatus(reply), reasonPhrase(reply),
                    reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()));
            }
        }
        onEnd(endError(reply, *transfer));
    });
    return std::make_shared<NetworkChatRequest>(transfer);
}
