#pragma once

#include "llm/ChatCompletionError.h"

#include <QString>
#include <optional>

// Any failure of a chat request, as a session stores it in `error` and hands it to callers.
class ChatError {
public:
    enum class Kind {
        completion, // the gateway's error object (unwrapped)
        cancelled,  // the user cancelled the request
        timedOut,   // no data arrived within the request timeout
        transport,  // the connection failed
        decoding,   // the answer could not be read
    };

    static ChatError completion(ChatCompletionError error);
    static ChatError cancelled();
    static ChatError timedOut();
    // `networkError` is the network layer's own error number, kept for the log.
    static ChatError transport(int networkError, QString description);
    static ChatError decoding(QString description);

    Kind kind() const { return m_kind; }
    bool isCancellation() const { return m_kind == Kind::cancelled; }
    // Present exactly for Kind::completion.
    const std::optional<ChatCompletionError>& completionError() const { return m_completion; }
    int networkError() const { return m_networkError; }
    // A line for the log: says what failed, never what the user or the model wrote.
    QString description() const;

    bool operator==(const ChatError&) const = default;

private:
    ChatError(Kind kind, QString description);
    Kind m_kind;
    QString m_description;
    std::optional<ChatCompletionError> m_completion;
    int m_networkError = 0;
};
