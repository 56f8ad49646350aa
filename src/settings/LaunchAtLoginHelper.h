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
    // The path the login item starts: the running program.
    static QString programPath();

    LaunchAtLoginHelper() = delete;
};
