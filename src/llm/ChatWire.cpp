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

} // namespace

ChatError emptyAnswer(int httpStatus)
{
    if (httpStatus <= 0)
        return ChatError::decoding(QStringLiteral("empty answer"));
    return ChatError::decoding(QStringLiteral("empty answer with HTTP status %1").arg(httpStatus));
}

ChatResult<ChatCompletion> decodeCompletion(const QByteArray& body, int httpStatus)
{
    if (body.trimmed().isEmpty())
        return emptyAnswer(httpStatus);
    return decodeObject<ChatCompletion>(body);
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
