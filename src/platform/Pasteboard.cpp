/*
 * Detects a password manager's secret mark, trimming whitespace first so a trailing newline still
 * matches.
 */
#include "platform/Pasteboard.h"

namespace platform {
Pasteboard::~Pasteboard() = default;

bool Pasteboard::holdsSecret() const
{
    const std::optional<QByteArray> hint = data(passwordManagerHintType);
    return hint && hint->trimmed() == "secret";
}
} // namespace platform
