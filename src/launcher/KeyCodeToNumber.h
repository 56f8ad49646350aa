#pragma once

#include <optional>

// The digit of a main-row digit key (Qt::Key_1 … Qt::Key_9 give 1 … 9, Qt::Key_0 gives 0);
// none for every other key. The keypad's digits carry the same key values, so a caller that
// must leave them alone checks Qt::KeypadModifier itself.
std::optional<int> keyCodeToNumber(int qtKey);
