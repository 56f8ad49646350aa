#include "llm/ChatError.h"

ChatError::ChatError(Kind kind, QString description)
    : m_kind(kind)
    , m_description(std::move(description))
{
}

ChatError ChatError::completion(ChatCompletionError error)
{
    ChatError result(Kind::completion, {});
    result.m_completion = std::move(error);
    return result;
}

ChatError ChatError::cancelled()
{
    return ChatError(Kind::cancelled, QStringLiteral("the request was cancelled"));
}

ChatError ChatError::timedOut()
{
    return ChatError(Kind::timedOut, QStringLiteral("the request timed out"));
}

ChatError ChatError::transport(int networkError, QString description)
{
    ChatError result(Kind::transport, std::move(description));
    result.m_networkError = networkError;
    return result;
}

ChatError ChatError::decoding(QString description)
{
    return ChatError(Kind::decoding, std::move(description));
}

QString ChatError::description() const
{
    switch (m_kind) {
    case Kind::completion: {
        const ChatCompletionError& e = *m_completion;
        return QStringLiteral("ChatCompletionError(type: %1, code: %2, message: %3)")
            .arg(e.type, e.code.value_or(QStringLiteral("none")), e.message);
    }
    case Kind::cancelled:
    case Kind::timedOut:
        return m_description;
    case Kind::transport:
        return QStringLiteral("network error %1: %2").arg(m_networkError).arg(m_description);
    case Kind::decoding:
        return QStringLiteral("decoding failed: ") + m_description;
    }
    return m_description;
}
