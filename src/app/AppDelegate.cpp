#include "app/AppDelegate.h"

#include "accessibility/TextSelectionManager.h"
#include "core/Constants.h"
#include "app/CrashReporter.h"
#include "core/Env.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "app/SoftwareUpdater.h"
#include "auth/AuthService.h"
#include "context/ShortcutManager.h"
#include "data/DataTask.h"
#include "launcher/LauncherPanelManager.h"
#include "onboarding/SigninPage.h"
#include "platform/Platform.h"
#include "settings/AppSettings.h"
#include "settings/LaunchAtLoginHelper.h"
#include "settings/WaylandNotice.h"
#include "settings/Setting.h"
#include "core/UserDefaults.h"

#include <QTimer>
#include <QUrlQuery>
#include <QWidget>

namespace {
AppDelegate* sharedDelegate = nullptr;

} // namespace

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
}

AppDelegate::~AppDelegate()
{
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

AppDelegate* AppDelegate::shared()
{
    return sharedDelegate;
}

void AppDelegate::setShared(AppDelegate* delegate)
{
    sharedDelegate = delegate;
}

void AppDelegate::applicationDidFinishLaunching()
{
    platform::current().application().setActivationPolicy(platform::Application::ActivationPolicy::accessory);
    setupAppEnv();
    CrashReporter::start({QString::fromUtf8(CrashReporter::configuredDsn()), false, 0.2});
    setupLogging();
    if (WaylandNotice::applies()) {
        QLOG_INFO(QStringLiteral("Wayland session: selections and shortcuts reach only applications running through XWayland"));
        if (m_showMessage && WaylandNotice::takeLaunchMessage())
            m_showMessage(WaylandNotice::message());
    }

    // The desktop announces clipboard changes (XFixes), so the pasteboard is checked when it
    // says so rather than by a timer that would wake the idle program ten times a second.
    disconnect(m_pasteboardWatch);
    m_pasteboardWatch = connect(&platform::current().pasteboard().changes(), &platform::PasteboardChanges::changed,
                                this, &AppDelegate::checkPasteboard);
    checkPasteboard();

    // Before the welcome flow's or the settings' switch can show "Start at login".
    LaunchAtLoginHelper::reconcileAtLaunch();

    if (isFirstLaunch()) {
        // The welcome flow's last page starts the services, but the user may close the window
        // (the window manager's close) and sign in elsewhere later, in the tray's "Sign in"
        // window: any sign-in starts them when they are not running yet.
        connect(&AuthService::shared(), &AuthService::signedIn, this, &AppDelegate::startServicesAfterSignIn,
                Qt::UniqueConnection);
        if (m_openWindow)
            m_openWindow(QStringLiteral("welcome"));
        return;
    }

    setupServices();
    if (!m_wakeObserverRegistered) {
        m_wakeObserverRegistered = true;
        connect(&platform::current().workspace(), &platform::Workspace::didWake, this, &AppDelegate::systemDidWake);
    }
}

void AppDelegate::setupServices()
{
    ShortcutManager::shared().setup();

    if (AppSettings().value().showsFloatingToolbar())
        installSelectionMonitor();

    // The lists are fetched with the user's token, and the keyring hands the stored session
    // over asynchronously: a refresh sent before that would be refused and not retried for
    // an hour.
    whenStoredSessionRead([] { DataTask::shared().start(); });

    QTimer::singleShot(m_timing.updateCheckDelayMs, this, [] {
        SoftwareUpdater::shared().checkForUpdatesInBackground();
    });

    const int launcherDelay = m_timing.launcherDelayMs;
    QTimer::singleShot(0, this, [this, launcherDelay] {
        AuthService::shared().setup([this, launcherDelay] {
            QTimer::singleShot(launcherDelay, this, [] { LauncherPanelManager::shared().show(); });
        });
    });

    QTimer::singleShot(m_timing.launcherPrepareDelayMs, this, [] { LauncherPanelManager::shared().prepare(); });

    m_servicesStarted = true;
    Q_EMIT servicesDidStart();
}

void AppDelegate::setupServicesUnlessStarted()
{
    if (!m_servicesStarted)
        setupServices();
}

void AppDelegate::startServicesAfterSignIn()
{
    if (m_servicesStarted || !AuthService::shared().session())
        return;
    // While the welcome window is open its sign-in page takes the session over and starts the
    // services as it closes the window (after its own success message, so the launcher does
    // not come up over the window). Closed before that, the window is gone with its page: the
    // services start once it is.
    QWidget* welcome = SigninPage::findWelcomeWindow();
    if (welcome && welcome->isVisible()) {
        connect(welcome, &QObject::destroyed, this, &AppDelegate::startServicesAfterSignIn,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
        return;
    }
    setupServices();
}

void AppDelegate::whenStoredSessionRead(std::function<void()> work)
{
    AuthService& auth = AuthService::shared();
    if (auth.hasReadStoredSession()) {
        work();
        return;
    }
    connect(&auth, &AuthService::storedSessionRead, this, std::move(work), Qt::SingleShotConnection);
}

void AppDelegate::installSelectionMonitor()
{
    TextSelectionManager::shared().installSelectionMonitorWhenTrusted();
}

void AppDelegate::setupAppEnv()
{
    auto& defaults = UserDefaults::standard();
    const auto stored = defaults.string(QStringLiteral("kAppEnv"));
    const Env env = (stored && *stored == QLatin1String("production")) ? Env::production : Env::test;
    defaults.setString(QStringLiteral("kAppEnv"), EnvInfo::rawValue(env));
}

void AppDelegate::setupLogging()
{
    if (!m_loggingSetUp) {
        m_loggingSetUp = true;
        Log::addConsoleDestination();
        m_logFilePath = Log::addFileDestination();
        if (m_logFilePath.isEmpty())
            QLOG_WARNING(QStringLiteral("The log file could not be opened; logging to the console only"));
    }
    if (!m_startupWarning.isEmpty()) {
        QLOG_WARNING(m_startupWarning);
        m_startupWarning.clear();
    }
}

void AppDelegate::checkPasteboard()
{
    platform::Pasteboard& pasteboard = platform::current().pasteboard();
    const qint64 changeCount = pasteboard.changeCount();
    if (changeCount == m_lastChangeCount)
        return;
    m_lastChangeCount = changeCount;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(pasteboardDidChangeNotification),
                                             &pasteboard.changes());
}

bool AppDelegate::isWatchingPasteboard() const
{
    return static_cast<bool>(m_pasteboardWatch);
}

void AppDelegate::systemDidWake()
{
    QLOG_INFO(QStringLiteral("System woke up"));
    AuthService::shared().refreshSession();
}

void AppDelegate::openURLs(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (url.scheme() == QLatin1String("quorbel"))
            handleURL(url);
    }
}

void AppDelegate::handleURL(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("quorbel") || !url.hasQuery())
        return;
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name != QLatin1String("status"))
            continue;
        if (value == QLatin1String("updated"))
            AuthService::shared().refreshSession();
        return;
    }
}

void AppDelegate::applicationWillTerminate()
{
    disconnect(m_pasteboardWatch);
    m_pasteboardWatch = {};
    // A change still held back by the autosave throttle is written now rather than lost.
    Setting::shared().flush();
    Log::flush();
}
