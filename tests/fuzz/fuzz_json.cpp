// The strict JSON helper: any bytes parse or fail with a decode error, and every accessor on
// what parsed either gives a value of its type or fails with a decode error.

#include "FuzzSupport.h"
#include "core/Json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace {

template <typename F>
void tryDecode(F&& decode)
{
    try {
        decode();
    } catch (const Json::DecodeError& error) {
        FUZZ_CHECK(!error.message().isEmpty());
    }
}

// Each key is read by one required and one optional accessor, chosen by its place, so every
// accessor meets every kind of value across inputs without an exception per pair each time.
void readEveryWay(const QJsonObject& object)
{
    int place = 0;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it, ++place) {
        const QString key = it.key();
        switch (place % 6) {
        case 0: tryDecode([&] { (void)Json::requireString(object, key); }); break;
        case 1: tryDecode([&] { (void)Json::requireBool(object, key); }); break;
        case 2:
            tryDecode([&] {
                const qint64 value = Json::requireInteger(object, key);
                // An integer given back is the number the document holds.
                FUZZ_CHECK(static_cast<double>(value) == it.value().toDouble());
            });
            break;
        case 3: tryDecode([&] { (void)Json::requireDouble(object, key); }); break;
        case 4: tryDecode([&] { (void)Json::requireObject(object, key); }); break;
        default: tryDecode([&] { (void)Json::requireArray(object, key); }); break;
        }
        switch ((place + it.value().type()) % 6) {
        case 0: tryDecode([&] { (void)Json::optionalString(object, key); }); break;
        case 1: tryDecode([&] { (void)Json::optionalBool(object, key); }); break;
        case 2: tryDecode([&] { (void)Json::optionalInteger(object, key); }); break;
        case 3: tryDecode([&] { (void)Json::optionalDouble(object, key); }); break;
        case 4: tryDecode([&] { (void)Json::optionalObject(object, key); }); break;
        default: tryDecode([&] { (void)Json::optionalArray(object, key); }); break;
        }
    }
    // A key that is not there.
    tryDecode([&] { (void)Json::requireString(object, QStringLiteral("\x01missing")); });
    FUZZ_CHECK(!Json::optionalInteger(object, QStringLiteral("\x01missing")).has_value());
}

void readElements(const QJsonArray& array)
{
    // The first elements are enough to meet every kind of element; reading a long list's
    // every element only slows the search down.
    const qsizetype count = std::min<qsizetype>(array.size(), 8);
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonValue element = array.at(i);
        tryDecode([&] { (void)Json::asString(element, QStringLiteral("element")); });
        tryDecode([&] { readEveryWay(Json::asObject(element, QStringLiteral("element"))); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<QJsonValue> value;
    tryDecode([&] { value = Json::parseValue(bytes); });
    if (!value)
        return 0;
    // The top-level readers agree with the value reader.
    if (value->isObject()) {
        tryDecode([&] { readEveryWay(Json::parseObject(bytes)); });
        tryDecode([&] { (void)Json::parseArray(bytes); FUZZ_CHECK(!"an object is no array"); });
    } else if (value->isArray()) {
        tryDecode([&] { readElements(Json::parseArray(bytes)); });
    }
    return 0;
}
