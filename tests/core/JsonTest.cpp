#include "core/Json.h"

#include <gtest/gtest.h>

#include <limits>

// Integers must fit a 64-bit integer exactly; a number beyond it is a decode error, not a
// value cast out of range.
TEST(Json, IntegersOutsideTheSixtyFourBitRangeAreDecodeErrors)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    struct Case {
        const char* number;
        std::optional<qint64> expected; // none: a decode error
    } cases[] = {
        {"0", 0},
        {"-7", -7},
        {"3.0", 3},
        {"9223372036854775807", max},
        {"-9223372036854775808", min},
        {"4611686018427387904", qint64(1) << 62},
        {"9223372036854775808", std::nullopt},
        {"9223372036854775809", std::nullopt},
        {"18446744073709551616", std::nullopt},
        // Numbers beyond a 64-bit integer reach the decoder as doubles: the first one below
        // -2^63 that a double holds.
        {"-9223372036854777856", std::nullopt},
        {"9.3e18", std::nullopt},
        {"-1e19", std::nullopt},
        {"1e300", std::nullopt},
        {"1.5", std::nullopt},
        {"\"12\"", std::nullopt},
        {"true", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const QJsonObject object = Json::parseObject(QByteArray(R"({"n":)") + c.number + "}");
        for (bool optional : {false, true}) {
            std::optional<qint64> decoded;
            try {
                decoded = optional ? Json::optionalInteger(object, QStringLiteral("n"))
                                   : Json::requireInteger(object, QStringLiteral("n"));
            } catch (const Json::DecodeError&) {
                decoded.reset();
            }
            EXPECT_EQ(decoded, c.expected) << (optional ? "optional" : "required");
        }
    }
}
