#include "llm/ChatWire.h"

#include "core/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

QList<ChatQueryMessage> ChatQuery::messagesFrom(const QList<MessagePtr>& messages)
{
    QList<ChatQueryMessage> result;
    result.reserve(messages.size());
    for (const MessagePtr& message : messages)
        result.append({message->role(), message->content()});
    return result;
}

QByteArray ChatQuery::toJson() const
{
    QJsonArray list;
    for (const ChatQueryMessage& message : messages) {
        list.append(QJsonObject{{QStringLiteral("role"), ChatRoles::name(message.role)},
                                {QStringLiteral("content"), message.content}});
    }
    const QJsonObject body{{QStringLiteral("messages"), list},
                           {QStringLiteral("model"), model},
                           {QStringLiteral("stream"), stream}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

ChatCompletion ChatCompletion::fromJson(const QJsonObject& object)
{
    ChatCompletion completion;
    const QJsonArray choices = Json::requireArray(object, QStringLiteral("choices"));
    for (const QJsonValue& value : choices) {
        const QJsonObject choice = Json::asObject(value, QStringLiteral("choices"));
        const QJsonObject message = Json::requireObject(choice, QStringLiteral("message"));
        completion.choiceContents.append(Json::optionalString(message, QStringLiteral("content")));
    }
    return completion;
}

ChatStreamChunk ChatStreamChunk::fromJson(const QJsonObject& object)
{
    ChatStreamChunk chunk;
    chunk.id = Json::requireString(object, QStringLiteral("id"));
    const QJsonArray choices = Json::requireArray(object, QStringLiteral("choices"));
    chunk.choices.reserve(choices.size());
    for (const QJsonValue& value : choices) {
        const QJsonObject choice = Json::asObject(value, QStringLiteral("choices"));
        Choice decoded;
        const qint64 index = Json::requireInteger(choice, QStringLiteral("index"));
        if (index < std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max())
            throw Json::DecodeError(QStringLiteral("The choice index is out of range"));
        decoded.index = static_cast<int>(index);
        if (const auto delta = Json::optionalObject(choice, QStringLiteral("delta")))
            decoded.content = Json::optionalString(*delta, QStringLiteral("content"));
        chunk.choices.append(std::move(decoded));
    }
    return chunk;
}

namespace ChatWire {

namespace {

// The object form of a payload, or the reason it is none. Never quotes the payload: it may
// hold the user's or the model's text.
std::optional<QJsonObject> parseObject(const QByteArray& bytes, QString* reason)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *reason = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *reason = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return document.object();
}

template <typename T>
ChatResult<T> decodeObject(const QByteArray& bytes)
{
    QString reason;
    const std::optional<QJsonObject> object = parseObject(bytes, &reason);
    if (!object)
        return ChatError::decoding(reason);
    try {
        return T::fromJson(*object);
    } catch (const Json::DecodeError& asAnswer) {
        try {
            return ChatError::completion(ChatCompletionError::fromErrorResponse(*object));
        } catch (const Json::DecodeError&) {
            return ChatError::decoding(asAnswer.message());
        }
    }
}

// A whole body: what it holds decides; only a body that is neither the answer nor the
// gateway's error object falls back on the status. `unreadable` names an answer with a
// status that is not failing but a body that could not be read.
template <typename T>
ChatResult<T> decodeWholeBody(const QByteArray& body, int httpStatus, const QString& reasonPhrase,
                              const std::optional<QString>& unreadable)
{
    ChatResult<T> result = body.trimmed().isEmpty() ? ChatResult<T>(ChatError::decoding(QStringLiteral("empty answer")))
                                                    : decodeObject<T>(body);
    if (result.isSuccess())
        return result;
    const ChatError& failure = result.error();
    if (failure.kind() != ChatError::Kind::completion) {
        // An HTML page of a proxy, a bare text, nothing, or JSON of another shape: one
        // error naming the status says more than any part of the body.
        if (isFailingStatus(httpStatus))
            return ChatError::httpError(httpStatus, reasonPhrase);
        if (unreadable && !body.trimmed().isEmpty())
            return ChatError::decoding(*unreadable).withHttpStatus(httpStatus, reasonPhrase);
    }
    return failure.withHttpStatus(httpStatus, reasonPhrase);
}

QByteArray mediaType(const QByteArray& contentType)
{
    const qsizetype parameters = contentType.indexOf(';');
    return (parameters < 0 ? contentType : contentType.left(parameters)).trimmed().toLower();
}

} // namespace

bool isFailingStatus(int httpStatus)
{
    return httpStatus > 0 && (httpStatus < 200 || httpStatus >= 300);
}

bool isEventStream(int httpStatus, const QByteArray& contentType)
{
    return !isFailingStatus(httpStatus) && mediaType(contentType) == "text/event-stream";
}

ChatResult<ChatCompletion> decodeCompletion(const QByteArray& body, int httpStatus, const QString& reasonPhrase)
{
    return decodeWholeBody<ChatCompletion>(body, httpStatus, reasonPhrase, std::nullopt);
}

ChatResult<ChatStreamChunk> decodeWholeStreamBody(const QByteArray& body, int httpStatus,
                                                  const QString& reasonPhrase, const QByteArray& contentType)
{
    // The content type is the server's text: only its media type, cut short, goes to the log.
    const QString type = QString::fromLatin1(mediaType(contentType).left(64));
    return decodeWholeBody<ChatStreamChunk>(
        body, httpStatus, reasonPhrase,
        QStringLiteral("the answer is not an event stream (content type \"%1\")").arg(type));
}

bool isEndOfStream(const QByteArray& payload)
{
    return payload.trimmed() == "[DONE]";
}

std::optional<ChatResult<ChatStreamChunk>> decodeStreamPayload(const QByteArray& payload)
{
    if (isEndOfStream(payload))
        return std::nullopt;
    return decodeObject<ChatStreamChunk>(payload);
}

} // namespace ChatWire
