/*
 * Exposes the build's identity strings, the first-launch flag, the program's data and cache
 * folders, and the web base URL. Each identity string is built on its first call and then shared.
 * baseURL and the folder paths are recomputed on every call.
 */
#include "core/Constants.h"

#include "BuildConfig.h"
#include "core/Env.h"
#include "core/UserDefaults.h"

#include <QDir>
#include <QStandardPaths>
#include <optional>

const QString& appBundleIdentifier()
{
    static const QString value = QString::fromUtf8(build_config::bundleIdentifier);
    return value;
}

const QString& appVersion()
{
    static const QString value = QString::fromUtf8(build_config::shortVersionString);
    return value;
}

const QString& appBuild()
{
    static const QString value = QString::fromUtf8(build_config::bundleVersion);
    return value;
}

const QString& appVersionText()
{
    static const QString value = QStringLiteral("Version %1 (%2)").arg(appVersion(), appBuild());
    return value;
}

const QString& appExecutableName()
{
    static const QString value = QString::fromUtf8(build_config::executableName);
    return value;
}

namespace {
// Empty until the first read; after that it holds the answer for the rest of the process.
std::optional<bool> cachedFirstLaunch;
}

bool isFirstLaunch()
{
    if (!cachedFirstLaunch) {
        auto& defaults = UserDefaults::standard();
        // The flag is stored on the first read, so only the first call of the first launch returns
        // true. resetFirstLaunchForTesting clears the cache but not the stored flag, so the next
        // read returns false.
        const bool hasLaunched = defaults.boolValue(QStringLiteral("ZQ_hasLaunched"));
        if (!hasLaunched)
            defaults.setBool(QStringLiteral("ZQ_hasLaunched"), true);
        cachedFirstLaunch = !hasLaunched;
    }
    return *cachedFirstLaunch;
}

void resetFirstLaunchForTesting()
{
    cachedFirstLaunch.reset();
}

QString applicationSupportDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(appBundleIdentifier());
}

QString applicationCacheDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(base).filePath(appExecutableName());
}

namespace {

#ifdef QUORBEL_ENV_TEST
// Tests run several fake backends at once, each on a free port.
int testBackendPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("QUORBEL_BACKEND_PORT", &ok);
    // Unset, unparsable or out-of-range values fall back to 3000; for example, "70000" gives 3000.
    return ok && port > 0 && port < 65536 ? port : 3000;
}
#endif

} // namespace

QUrl baseURL()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Both test paths target the local host; only builds that define QUORBEL_ENV_TEST read the
    // port variable.
    if (EnvInfo::current() == Env::test) {
        url.setHost(QStringLiteral("127.0.0.1"));
#ifdef QUORBEL_ENV_TEST
        url.setPort(testBackendPort());
#else
        url.setPort(3000);
#endif
    } else {
        url.setHost(QString::fromUtf8(build_config::webHost));
    }
    return url;
}

QUrl pricingURL()
{
    return baseURL().resolved(QUrl(QStringLiteral("#pricing")));
}
