#pragma once

#include "api/APIError.h"
#include "core/Json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>

// The payload of answers whose data the program ignores (the feedback answer): any JSON
// value is accepted and nothing is read.
struct VoidData {
    bool operator==(const VoidData&) const = default;
};

// How one payload type is read from and written to JSON. Records provide
// `static T fromJson(const QJsonObject&)` and `QJsonObject toJson() const`; lists of them are
// JSON arrays that fail as a whole when one element fails.
template <typename T>
struct JsonCodec {
    static T decode(const QJsonValue& value, const QString& context)
    {
        return T::fromJson(Json::asObject(value, context));
    }
    static QJsonValue encode(const T& value) { return value.toJson(); }
};

template <typename E>
struct JsonCodec<QList<E>> {
    static QList<E> decode(const QJsonValue& value, const QString& context)
    {
        if (!value.isArray())
            throw Json::DecodeError(QStringLiteral("Expected an array for \"%1\"").arg(context));
        const QJsonArray array = value.toArray();
        QList<E> list;
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            list.append(JsonCodec<E>::decode(array.at(i), QStringLiteral("%1[%2]").arg(context).arg(i)));
        return list;
    }
    static QJsonValue encode(const QList<E>& list)
    {
        QJsonArray array;
        for (const E& element : list)
            array.append(JsonCodec<E>::encode(element));
        return array;
    }
};

template <>
struct JsonCodec<VoidData> {
    static VoidData decode(const QJsonValue&, const QString&) { return {}; }
    static QJsonValue encode(const VoidData&) { return QJsonObject{}; }
};

// The envelope of every backend answer.
template <typename T>
struct APIResponse {
    bool success = false;
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<T> data;

    // "success" is a required boolean; the other keys may be absent or null; "data" is decoded
    // whatever "success" says. Throws Json::DecodeError.
    static APIResponse fromJson(const QJsonObject& object)
    {
        APIResponse response;
        response.success = Json::requireBool(object, QStringLiteral("success"));
        response.code = Json::optionalString(object, QStringLiteral("code"));
        response.message = Json::optionalString(object, QStringLiteral("message"));
        const QJsonValue data = object.value(QStringLiteral("data"));
        if (!data.isUndefined() && !data.isNull())
            response.data = JsonCodec<T>::decode(data, QStringLiteral("data"));
        return response;
    }

    // Throws Json::DecodeError when the bytes are not an envelope of T.
    static APIResponse decode(const QByteArray& bytes) { return fromJson(Json::parseObject(bytes)); }

    QJsonObject toJson() const
    {
        QJsonObject object{{QStringLiteral("success"), success}};
        if (code)
            object.insert(QStringLiteral("code"), *code);
        if (message)
            object.insert(QStringLiteral("message"), *message);
        if (data)
            object.insert(QStringLiteral("data"), JsonCodec<T>::encode(*data));
        return object;
    }
};

// What a request ends in when the server answered at all.
struct HTTPResponse {
    int statusCode = 0;
    QByteArray data;
};

using RequestResult = APIResult<HTTPResponse>;

// Turns a request's outcome into the payload or an error; calls `completion` exactly once,
// synchronously. The HTTP status plays no part: an error status with an envelope body is the
// envelope's error, a 200 with a body that is no envelope is a decoding error.
template <typename T>
void handleAPIResponse(const RequestResult& result, const std::function<void(const APIResult<T>&)>& completion)
{
    if (!result.isSuccess()) {
        completion(APIResult<T>::failure(result.error()));
        return;
    }
    std::optional<APIResponse<T>> response;
    try {
        response = APIResponse<T>::decode(result.value().data);
    } catch (const Json::DecodeError& error) {
        completion(APIResult<T>::failure(APIError::decoding(error.message())));
        return;
    }
    if (response->success) {
        if constexpr (std::is_same_v<T, VoidData>) {
            completion(APIResult<T>::success(VoidData{}));
        } else if (response->data) {
            completion(APIResult<T>::success(std::move(*response->data)));
        } else {
            completion(APIResult<T>::failure(APIError::server(
                ServerAPIError(ServerAPIError::Code::other, QStringLiteral("Expected data but found nil")))));
        }
        return;
    }
    const ServerAPIError::Code code = ServerAPIError::codeOrOther(response->code.value_or(QString()));
    completion(APIResult<T>::failure(APIError::server(ServerAPIError(code, response->message))));
}
