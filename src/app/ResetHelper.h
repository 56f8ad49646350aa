#pragma once

#include <QString>
#include <functional>
#include <optional>

// Wipes everything the program stored for the current user, then quits: the signed-in
// session, the user-defaults store, the cache folder and the application-data folder named
// after the bundle identifier, and the preferences file. Afterwards "kAppEnv" is set back to
// "production". Each step reports one plain line on standard output (not the log).
class ResetHelper {
public:
    // Removes a file or a whole folder; returns the failure's description, or nothing.
    static std::optional<QString> removeItem(const QString& path);

    // What the reset acts through; tests replace the parts that leave the process.
    struct Environment {
        // Signs out (the hosted session and the stored one) and then calls `done`, also
        // after a failure, which the sign-out reports in its own log.
        std::function<void(std::function<void()> done)> signOut;
        // Writes one line (the text without its line break).
        std::function<void(const QString& line)> print;
        // Ends the process.
        std::function<void()> terminate;
        // The shared container folder of the application group; none where the desktop has
        // no such thing (Linux).
        std::function<std::optional<QString>()> appGroupContainer;
        // Removes one location (a file or a whole folder); returns the failure's description,
        // or nothing. A test makes it fail for a location of its choice, which file
        // permissions cannot do where the tests run as root.
        std::function<std::optional<QString>(const QString& path)> removeItem = ResetHelper::removeItem;
    };

    // The real environment: the installed sign-out, stdout, the menu's quit action.
    static Environment defaultEnvironment();
    // The sign-out the real environment uses: the app wires the authentication service's
    // sign-out here, which ends the hosted session and removes the stored session from the
    // keyring. Until one is installed the reset goes on without signing out.
    using SignOut = std::function<void(std::function<void()> done)>;
    static void setSignOut(SignOut signOut);

    // Runs the reset; returns at once, the steps run once the sign-out has finished.
    static void reset();
    static void reset(Environment environment);

    // The locations removed, for the bundle identifier B.
    static QString cachesDirectory();             // <user cache folder>/B
    static QString applicationSupportDirectory(); // <user data folder>/B
    static QString preferencesFile();             // the user-defaults file, <user config folder>/B.conf

private:
    static void removeFiles(const Environment& environment);
};
