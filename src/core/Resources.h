#pragma once

namespace quorbel {
// Registers the program's compiled-in resources (the JSON fallbacks, colours, icons).
// The resources live in a static library, so each program calls this once at start.
void initResources();
} // namespace quorbel
