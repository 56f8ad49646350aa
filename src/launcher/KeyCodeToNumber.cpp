#include "launcher/KeyCodeToNumber.h"

#include <QHash>

std::optional<int> keyCodeToNumber(int qtKey)
{
    static const QHash<int, int> numbers = {
        {Qt::Key_1, 1}, {Qt::Key_2, 2}, {Qt::Key_3, 3}, {Qt::Key_4, 4}, {Qt::Key_5, 5},
        {Qt::Key_6, 6}, {Qt::Key_7, 7}, {Qt::Key_8, 8}, {Qt::Key_9, 9}, {Qt::Key_0, 0},
    };
    const auto found = numbers.constFind(qtKey);
    if (found == numbers.constEnd())
        return std::nullopt;
    return *found;
}
