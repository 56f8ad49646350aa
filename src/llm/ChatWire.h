#pragma once

#include "llm/ChatError.h"
#include "llm/ChatRole.h"
#include "llm/Message.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

// The chat-completions wire format: what the gateway receives and how its answers read.

// One protocol message: a role and its text.
struct ChatQueryMessage {
    ChatRole role;
    QString content;
    bool operator==(const ChatQueryMessage&) const = default;
};

// The request body: exactly "messages", "model" and "stream"; no other option is sent.
struct ChatQuery {
    QList<ChatQueryMessage> messages;
    QString model;
    bool stream = false;

    // Every message, oldest first, with its role and its text.
    static QList<ChatQueryMessage> messagesFrom(const QList<MessagePtr>& messages);
    QByteArray toJson() const;
};

// A success or a failure; callbacks of the client and of the sessions carry one.
template <typename T>
class ChatResult {
public:
    ChatResult(T value)
        : m_value(std::move(value))
    {
    }
    ChatResult(ChatError error)
        : m_value(std::move(error))
    {
    }
    bool isSuccess() const { return std::holds_alternative<T>(m_value); }
    const T& value() const { return std::get<T>(m_value); }
    const ChatError& error() const { return std::get<ChatError>(m_value); }

private:
    std::variant<T, ChatError> m_value;
};

// A non-streamed answer. Only each choice's message text is used.
struct ChatCompletion {
    QList<std::optional<QString>> choiceContents; // per choice, in order; none = no text

    // "choices" must be an array of objects with a "message" object; its "content" may be
    // absent or null. Other keys are ignored. Throws Json::DecodeError.
    static ChatCompletion fromJson(const QJsonObject& object);
};

// One streamed chunk. Only the id and each choice's delta text are used.
struct ChatStreamChunk {
    struct Choice {
        int index = 0;
        std::optional<QString> content;
        bool operator==(const Choice&) const = default;
    };
    QString id;
    QList<Choice> choices;

    // "id" (string) and "choices" (array; each with an integer "index") are required. A
    // choice's "delta" may be absent or null (gateways send trailing content-filter choices
    // without one): it reads as an empty delta. Its "content" may be absent or null.
    // Throws Json::DecodeError.
    static ChatStreamChunk fromJson(const QJsonObject& object);
    bool operator==(const ChatStreamChunk&) const = default;
};

namespace ChatWire {
// A status outside 2xx: the answer is not the one asked for (a redirect that was not followed
// counts too). 0, no status known, is not failing.
bool isFailingStatus(int httpStatus);
// Whether a streamed request's answer is read as an event stream: a status that is not
// failing and the content type text/event-stream (parameters and case aside). Any other
// answer is read as one body.
bool isEventStream(int httpStatus, const QByteArray& contentType);
// A whole plain answer: a chat completion, else the gateway's error object, else a failure:
// for a failing status one that names the status, else a decoding failure. A valid completion
// is a success whatever the status. Every failure carries the status.
ChatResult<ChatCompletion> decodeCompletion(const QByteArray& body, int httpStatus = 0,
                                            const QString& reasonPhrase = {});
// The whole answer to a streamed request that is not an event stream, read once: a chunk,
// else the gateway's error object, else one failure as for a plain answer. Every failure
// carries the status.
ChatResult<ChatStreamChunk> decodeWholeStreamBody(const QByteArray& body, int httpStatus,
                                                  const QString& reasonPhrase, const QByteArray& contentType);
// The payload that ends the answer: nothing after it belongs to the conversation.
bool isEndOfStream(const QByteArray& payload);
// One event payload of a stream: no value for "[DONE]"; else a chunk, the gateway's error
// object as a failure, or a decoding failure.
std::optional<ChatResult<ChatStreamChunk>> decodeStreamPayload(const QByteArray& payload);
} // namespace ChatWire
