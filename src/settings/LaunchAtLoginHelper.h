#pragma once

#include <QString>

// Starts the program at login, or stops doing so, through the desktop's login items (on
// X11 the XDG autostart entry).
class LaunchAtLoginHelper {
public:
    // true: adds the program's login item unless one exists, then stores "kLaunchAtLogin" = true.
    // false: removes every login item of the program; user defaults stay as they are.
    // Returns whether the desktop starts the program at login afterwards. A change the
    // desktop refused is logged as an error and "kLaunchAtLogin" is set to what the desktop
    // really has, so the next launch does not claim a state that was never reached.
    static bool setEnabled(bool enabled);
    // Whether the desktop starts the program at login now; false when that cannot be read.
    static bool isEnabled();
    // What the "Start at login" switches do: writes `startAtLogin` through its setter (one
    // change of the settings), then, when the desktop did not follow, writes the state it
    // really has back into the section (without running the setter again), so the switch
    // shows the truth. Returns the state the switch shows now.
    static bool setStartAtLogin(bool value);
    // At launch: the setting must not read on while the desktop will not start the program.
    // With no stored choice (a fresh installation, where the setting reads on by default)
    // the login item is added once; after that the user's switch rules, so a stored "on"
    // whose item has gone (removed in the desktop's own settings) is shown as off. An item
    // that exists while the setting reads off is left alone (the user may have made it).
    static void reconcileAtLaunch();
    // The path the login item starts: the running program.
    static QString programPath();

    LaunchAtLoginHelper() = delete;

private:
    // Stores `real` as the section's and user defaults' value without running the setter.
    static void showState(bool real);
};
