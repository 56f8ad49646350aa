#include "launcher/KeyCodeToNumber.h"

#include <gtest/gtest.h>

namespace {

// Virtual key codes of the main row: their order on the keyboard is not the codes' order.
TEST(KeyCodeToNumberTest, MainRowDigitsAndNothingElse)
{
    const struct {
        quint16 keyCode;
        std::optional<int> number;
    } cases[] = {
        {18, 1}, {19, 2}, {20, 3}, {21, 4}, {23, 5}, {22, 6}, {26, 7}, {28, 8}, {25, 9},
        {29, 0}, // not 10
        {24, std::nullopt}, {27, std::nullopt}, // equals and minus
        {0, std::nullopt}, {36, std::nullopt}, {124, std::nullopt}, {58, std::nullopt},
        // The keypad's digits.
        {82, std::nullopt}, {83, std::nullopt}, {87, std::nullopt}, {92, std::nullopt},
        // Qt's key values of the digits are no key codes.
        {0x31, std::nullopt}, {0x30, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyCodeToNumber(c.keyCode), c.number) << "key code " << c.keyCode;
}

} // namespace
