#pragma once

#include <QtGlobal>

#include <optional>

// The digit of a key of the main typing row, by its virtual key code (its place on the
// keyboard, so layouts that type symbols there and a held Shift change nothing): 1 … 9, and
// 0 for the tenth key; none for every other key, the keypad's digits included.
std::optional<int> keyCodeToNumber(quint16 keyCode);
