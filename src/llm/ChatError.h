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
        httpStatus, // a failing HTTP status whose body is not the gateway's error object
    };

    static ChatError completion(ChatCompletionError error);
    static ChatError cancelled();
    static ChatError timedOut();
    // `networkError` is the network layer's own error number, kept for the log.
    static ChatError transport(int networkError, QString description);
    static ChatError decoding(QString description);
    // The gateway (or a proxy in front of it) answered `status` with a body that says nothing
    // the program can read: an HTML page, a bare text, nothing at all.
    static ChatError httpError(int status, QString reasonPhrase = {});

    // The same failure, told which HTTP status the answer came with. `reasonPhrase` is the
    // server's; the status's standard phrase is preferred when there is one.
    ChatError withHttpStatus(int status, QString reasonPhrase = {}) const;

    Kind kind() const { return m_kind; }
    bool isCancellation() const { return m_kind == Kind::cancelled; }
    // Present exactly for Kind::completion.
    const std::optional<ChatCompletionError>& completionError() const { return m_completion; }
    int networkError() const { return m_networkError; }
    // The HTTP status of the answer the failure came with; 0 when no answer arrived.
    int httpStatus() const { return m_httpStatus; }
    // "502 Bad Gateway": the status and its reason phrase; empty without a status.
    QString statusLine() const;
    // A line for the log: says what failed, never what the user or the model wrote.
    QString description() const;

    bool operator==(const ChatError&) const = default;

private:
    ChatError(Kind kind, QString description);
    QString kindDescription() const;
    Kind m_kind;
    QString m_description;
    std::optional<ChatCompletionError> m_completion;
    int m_networkError = 0;
    int m_httpStatus = 0;
    QString m_reasonPhrase;
};
