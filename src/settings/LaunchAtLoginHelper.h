#pragma once

// Starts the program at login, or stops doing so.
namespace LaunchAtLoginHelper {
// true: adds the program as a login item and stores "kLaunchAtLogin" = true.
// false: removes the program's login item when there is one; user defaults stay as they are.
// Reports no failure.
void setEnabled(bool enabled);
} // namespace LaunchAtLoginHelper
