/*
 * Supplies the auth settings for the build's environment: service URL, public key, Google
 * endpoints and keyring names. Test builds point at a service on the local machine, while other
 * builds take their values from the build configuration.
 */
#include "auth/AuthConfig.h"

#include "BuildConfig.h"
#include "core/Constants.h"
#include "core/Env.h"

namespace authconfig {

QUrl projectURL()
{
    // Chosen at compile time, so only the branch for the build's environment is compiled.
    if constexpr (EnvInfo::current() == Env::test) {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        int port = 54321;
        bool ok = false;
        // The variable is ignored when unset, not a number, or outside 1 to 65535: "6000" is used,
        // while "0" and "70000" keep 54321.
        const int override = qEnvironmentVariableIntValue("QUORBEL_AUTH_PORT", &ok);
        if (ok && override > 0 && override < 65536)
            port = override;
        url.setPort(port);
        return url;
    } else {
        // In StrictMode a malformed configured URL is invalid, and AuthClient::send then reports
        // missingURL instead of sending.
        return QUrl(QString::fromUtf8(build_config::authProjectUrl), QUrl::StrictMode);
    }
}

QString anonKey()
{
    if constexpr (EnvInfo::current() == Env::test)
        return QString::fromUtf8(build_config::supabaseAnonKeyTest);
    else
        return QString::fromUtf8(build_config::supabaseAnonKey);
}

GoogleSignIn::Config googleConfig(const QUrl& projectUrl)
{
    GoogleSignIn::Config config;
    config.clientId = QString::fromUtf8(build_config::googleClientId);
    config.clientSecret = QString::fromUtf8(build_config::googleClientSecret);
    if constexpr (EnvInfo::current() == Env::test) {
        // Scheme, host and port come from the project URL; only the path is replaced.
        QUrl authorize = projectUrl;
        authorize.setPath(QStringLiteral("/google/authorize"));
        QUrl token = projectUrl;
        token.setPath(QStringLiteral("/google/token"));
        config.authorizationUrl = authorize;
        config.tokenUrl = token;
        // The stand-in accepts any client id but insists on one.
        if (config.clientId.isEmpty())
            config.clientId = QStringLiteral("quorbel-test.apps.googleusercontent.com");
    } else {
        config.authorizationUrl = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
        config.tokenUrl = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    }
    return config;
}

QString keyringService()
{
    // The suffix keeps test sessions in the keyring apart from those of other builds.
    if constexpr (EnvInfo::current() == Env::test)
        return appBundleIdentifier() + QStringLiteral(".test");
    else
        return appBundleIdentifier();
}

QString keyringKey()
{
    // The same key in every environment; only the service name above differs.
    return QStringLiteral("auth-session");
}

} // namespace authconfig
