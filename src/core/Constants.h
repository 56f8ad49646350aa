#pragma once

#include <QString>
#include <QUrl>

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

// The product's web base URL: "https://" + the web host, no port, no path. Test builds use
// https://127.0.0.1:3000 (the port may be moved by QUORBEL_BACKEND_PORT so tests can run
// side by side; production builds never read it). Computed on every read.
QUrl baseURL();
// The pricing section of the product's web site: "#pricing" resolved against baseURL.
QUrl pricingURL();

// Where the program keeps its own files: the user's application data folder
// joined with the bundle identifier ("Application Support/<bundle id>").
QString applicationSupportDirectory();
// The user's cache folder joined with the executable name; holds the log file.
QString applicationCacheDirectory();
