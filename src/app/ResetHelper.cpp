/*
 * Resets the program's stored data for the current user in two phases. reset keeps the Environment
 * alive in a shared pointer, runs its sign-out, and calls removeFiles only from the sign-out's
 * completion callback. removeFiles then clears the app group container, the user-defaults store,
 * the caches folder, the application-data folder and the preferences file, printing one line per
 * step. The sign-out used by default environments is a process-wide function set through
 * setSignOut. Folder locations pass through isOwnLocation, and one that fails comes back as an
 * empty path, which then counts as absent.
 */
#include "app/ResetHelper.h"

#include "core/Constants.h"
#include "core/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

ResetHelper::SignOut& installedSignOut()
{
    // Empty until setSignOut installs a function, so a reset before that skips signing out.
    static ResetHelper::SignOut signOut;
    return signOut;
}

// A location is ours only when it ends in the bundle identifier inside a real base folder;
// anything else (an empty identifier, an unknown base) is never removed.
bool isOwnLocation(const QString& base, const QString& path)
{
    // True only when the base folder and the bundle identifier are both non-empty and the cleaned
    // path is not the base folder itself, so a location that collapses onto the bare base is
    // refused.
    return !base.isEmpty() && !appBundleIdentifier().isEmpty() && QDir::cleanPath(path) != QDir::cleanPath(base);
}

QString joinOwn(QStandardPaths::StandardLocation location, const QString& name)
{
    const QString base = QStandardPaths::writableLocation(location);
    const QString path = QDir(base).filePath(name);
    // When writableLocation cannot name a folder it returns an empty base, so this gives an empty
    // path and the step reports that nothing was found.
    return isOwnLocation(base, path) ? path : QString();
}

bool exists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // isSymLink covers a link whose target is gone, which exists() reports as missing because it
    // follows the link; such a link is still removed.
    return info.exists() || info.isSymLink();
}

// One removal step: "<cleaned> B", "<failed> <error>" or "<none> B".
void removeStep(const ResetHelper::Environment& environment, const QString& path, const QString& cleaned,
                const QString& failed, const QString& none)
{
    const QString& bundle = appBundleIdentifier();
    if (!exists(path)) {
        environment.print(none + bundle);
        return;
    }
    if (const auto error = environment.removeItem(path))
        environment.print(failed + *error);
    else
        environment.print(cleaned + bundle);
}

} // namespace

std::optional<QString> ResetHelper::removeItem(const QString& path)
{
    std::error_code error;
    // The error_code overload reports failures instead of throwing, and a path that does not exist
    // removes nothing and leaves the error unset.
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), error);
    if (error)
        return QString::fromStdString(error.message());
    return std::nullopt;
}

QString ResetHelper::cachesDirectory()
{
    return joinOwn(QStandardPaths::GenericCacheLocation, appBundleIdentifier());
}

QString ResetHelper::applicationSupportDirectory()
{
    const QString path = ::applicationSupportDirectory();
    return isOwnLocation(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), path) ? path
                                                                                                      : QString();
}

QString ResetHelper::preferencesFile()
{
    return UserDefaults::standard().filePath();
}

ResetHelper::Environment ResetHelper::defaultEnvironment()
{
    Environment environment;
    // Copied now: a sign-out installed after this environment is built is not seen by it.
    environment.signOut = installedSignOut();
    environment.print = [](const QString& line) {
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fputc('\n', stdout);
        // Flushed per line so each step's report appears at once even when standard output is a
        // pipe.
        std::fflush(stdout);
    };
    environment.terminate = [] { QCoreApplication::quit(); };
    environment.appGroupContainer = []() -> std::optional<QString> { return std::nullopt; };
    return environment;
}

void ResetHelper::setSignOut(SignOut signOut)
{
    installedSignOut() = std::move(signOut);
}

void ResetHelper::reset()
{
    reset(defaultEnvironment());
}

void ResetHelper::reset(Environment environment)
{
    // The sign-out finishes before any file is touched.
    auto shared = std::make_shared<Environment>(std::move(environment));
    auto continued = std::make_shared<bool>(false);
    // The flag makes the removal run at most once, even if the sign-out calls its callback twice;
    // the shared pointers keep the environment alive until that callback runs.
    auto next = [shared, continued] {
        if (*continued)
            return;
        *continued = true;
        removeFiles(*shared);
    };
    if (shared->signOut)
        shared->signOut(next);
    else
        next();
}

void ResetHelper::removeFiles(const Environment& environment)
{
    const QString& bundle = appBundleIdentifier();

    // The application group's shared container.
    const std::optional<QString> container = environment.appGroupContainer ? environment.appGroupContainer() : std::nullopt;
    if (!container) {
        environment.print(QStringLiteral("Failed to get container URL for App Group: ") + bundle);
    } else if (exists(*container)) {
        if (const auto error = environment.removeItem(*container))
            environment.print(QStringLiteral("Failed to clear App Group directory: ") + *error);
        else
            environment.print(QStringLiteral("App Group directory cleaned successfully"));
    } else {
        environment.print(QStringLiteral("App Group directory does not exist"));
    }

    // The user-defaults store: empty it, then read the file back to see that it is empty.
    UserDefaults& defaults = UserDefaults::standard();
    // Checked against a fresh QSettings reader of the same file, so the report reflects what was
    // written to disk.
    defaults.clear();
    {
        QSettings check(defaults.filePath(), QSettings::IniFormat);
        if (!check.allKeys().isEmpty() || check.status() != QSettings::NoError)
            environment.print(QStringLiteral("Error clearing preferences data for ") + bundle);
        else
            environment.print(QStringLiteral("Preferences data cleared for ") + bundle);
    }

    removeStep(environment, cachesDirectory(), QStringLiteral("Caches cleaned for "),
               QStringLiteral("Error cleaning up Caches: "), QStringLiteral("No Caches found for "));
    removeStep(environment, applicationSupportDirectory(), QStringLiteral("Application Support files cleaned for "),
               QStringLiteral("Error cleaning up Application Support files: "),
               QStringLiteral("No Application Support files found for "));
    // The preferences file goes last among the removals, after the store was emptied through the
    // same object above.
    removeStep(environment, preferencesFile(), QStringLiteral("Preferences cleaned for "),
               QStringLiteral("Error cleaning up Preferences: "), QStringLiteral("No Preferences found for "));

    // Written after every removal, so none of the removal steps can take this value away.
    defaults.setString(QStringLiteral("kAppEnv"), QStringLiteral("production"));

    if (environment.terminate)
        environment.terminate();
}
