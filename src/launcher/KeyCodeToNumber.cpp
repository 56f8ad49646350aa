/*
 * Looks a virtual key code up in a fixed table of the main row's ten digit keys.
 */
#include "launcher/KeyCodeToNumber.h"

#include "platform/Events.h"

#include <QHash>

std::optional<int> keyCodeToNumber(quint16 keyCode)
{
    using namespace platform::keycode;
    static const QHash<quint16, int> numbers = {
        {digit1, 1}, {digit2, 2}, {digit3, 3}, {digit4, 4}, {digit5, 5},
        {digit6, 6}, {digit7, 7}, {digit8, 8}, {digit9, 9}, {digit0, 0},
    };
    const auto found = numbers.constFind(keyCode);
    // Any other key code, keypad digits included, has no digit.
    if (found == numbers.constEnd())
        return std::nullopt;
    return *found;
}
