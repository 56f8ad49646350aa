#pragma once

#include <QString>

// App-wide constants taken from the build's bundle values, computed once.
const QString& appBundleIdentifier();
const QString& appVersion();
const QString& appBuild();
// "Version " + appVersion + " (" + appBuild + ")"
const QString& appVersionText();
const QString& appExecutableName();

// The first-launch flag. Reading it the first time stores "ZQ_hasLaunched" = true at once.
bool isFirstLaunch();
// Forgets the cached first-launch value (tests start a new "process").
void resetFirstLaunchForTesting();

// Name of the notification posted when the pasteboard's change count moves.
inline constexpr const char* pasteboardDidChangeNotification = "pasteboardDidChangeNotification";

// Where the program keeps its own files: the user's application data folder
// joined with the bundle identifier ("Application Support/<bundle id>").
QString applicationSupportDirectory();
// The user's cache folder joined with the executable name; holds the log file.
QString applicationCacheDirectory();
