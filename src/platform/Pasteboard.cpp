#include "platform/Pasteboard.h"

namespace platform {
Pasteboard::~Pasteboard() = default;
} // namespace platform
