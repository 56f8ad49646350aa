#pragma once

#include "api/ServerAPIError.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The gateway's error object. On the wire it arrives wrapped as {"error": {...}}; sessions
// keep the inner object. For type "quorbel", `code` is one of the backend's error codes.
struct ChatCompletionError {
    QString message;              // the text to show to the user
    QString type;                 // "quorbel" marks an error of the product's backend
    std::optional<QString> param; // not used by the program
    std::optional<QString> code;

    // "message" and "type" are required strings; "param" and "code" may be absent or null;
    // a number as "code" is kept as its text. Throws Json::DecodeError.
    static ChatCompletionError fromJson(const QJsonObject& object);
    // Decodes the wrapped form {"error": {...}}. Throws Json::DecodeError.
    static ChatCompletionError fromErrorResponse(const QJsonObject& response);
    QJsonObject toJson() const;

    // The backend's error code this error carries, as its raw text: present only for type
    // exactly "quorbel" with a code. The error displays turn it into the backend's code list,
    // where an unknown text counts as "other".
    std::optional<QString> backendCodeRawValue() const;
    // The same as the backend's code: an unknown text is `other`.
    std::optional<ServerAPIError::Code> backendCode() const;

    bool operator==(const ChatCompletionError&) const = default;
};
