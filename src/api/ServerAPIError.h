#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <optional>

// An error the backend reports in its answer envelope (the LLM gateway reports the same
// codes). Callers show `message`; there is deliberately no generated description.
class ServerAPIError {
public:
    enum class Code {
        unknown,
        loginRequired,
        invalidParam,
        providerNotFound,
        modelNotFound,
        modelNotSupport,
        apikeyNotFound,
        freeQuotaExceeded,
        quotaExceeded,
        usageQueryFailure,
        advancedModelQuotaExceeded,
        contentLengthLimitExceeded,
        other, // raw value: the empty text
    };

    // The server's text for a code ("login_required", ...; "" for `other`).
    static QString rawValue(Code code);
    // Exact, case-sensitive match against the 13 raw values; none for any other text.
    static std::optional<Code> codeFromRawValue(const QString& raw);
    // The rule every reader of a server code follows: an unknown text is `other`.
    static Code codeOrOther(const QString& raw) { return codeFromRawValue(raw).value_or(Code::other); }
    // All codes in declaration order.
    static QList<Code> allCodes();

    ServerAPIError() = default;
    ServerAPIError(Code code, std::optional<QString> message)
        : code(code), message(std::move(message))
    {
    }

    Code code = Code::other;
    std::optional<QString> message;

    bool operator==(const ServerAPIError&) const = default;
};

inline size_t qHash(ServerAPIError::Code code, size_t seed = 0) noexcept
{
    return qHash(ServerAPIError::rawValue(code), seed);
}

Q_DECLARE_METATYPE(ServerAPIError)
