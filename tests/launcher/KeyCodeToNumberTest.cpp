#include "launcher/KeyCodeToNumber.h"

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

namespace {

TEST(KeyCodeToNumberTest, MainRowDigitsAndNothingElse)
{
    const struct {
        int key;
        std::optional<int> number;
    } cases[] = {
        {Qt::Key_1, 1}, {Qt::Key_2, 2}, {Qt::Key_3, 3}, {Qt::Key_4, 4}, {Qt::Key_5, 5},
        {Qt::Key_6, 6}, {Qt::Key_7, 7}, {Qt::Key_8, 8}, {Qt::Key_9, 9},
        {Qt::Key_0, 0}, // not 10
        {Qt::Key_Equal, std::nullopt}, {Qt::Key_Minus, std::nullopt}, {Qt::Key_Exclam, std::nullopt},
        {Qt::Key_A, std::nullopt}, {Qt::Key_Right, std::nullopt}, {Qt::Key_Alt, std::nullopt},
        // Raw codes of another convention are no digits here.
        {18, std::nullopt}, {29, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyCodeToNumber(c.key), c.number) << "key 0x" << std::hex << c.key;
}

} // namespace
