#include "app/QuorbelApp.h"

#include "app/AppDelegate.h"
#include "core/Constants.h"
#include "core/Log.h"
#include "core/Network.h"
#include "core/Resources.h"
#include "app/ServiceWiring.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "auth/AuthService.h"
#include "auth/SignInWindow.h"
#include "launcher/OpenSettingsView14.h"
#include "onboarding/WelcomeWindow.h"
#include "platform/Platform.h"
#include "platform/Session.h"
#include "settings/Setting.h"
#include "settings/FeedbackWindow.h"
#include "settings/SettingsView.h"
#include "toolbar/ToolbarManager.h"
#include "ui/SystemSymbol.h"
#include "windows/SceneID.h"
#include "windows/SystemMenu.h"
#include "windows/WindowManager.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <memory>

QuorbelApp::QuorbelApp()
{
    // Before any window exists: every window of the program (the welcome, settings and sign-in
    // windows, the panels) carries the program's icon, which the taskbar and title bars show;
    // without one the desktop draws a generic one.
    QApplication::setWindowIcon(ImageAsset::icon(QStringLiteral("AppIcon_128")));
    // The order matters: the settings load the model list, and the toolbar manager reads
    // the settings while it is created.
    m_appDelegate = std::make_unique<AppDelegate>();
    AppDelegate::setShared(m_appDelegate.get());
    m_appDelegate->setOpenWindow([this](const QString& sceneId) { openWindow(sceneId); });
    m_appDelegate->setShowMessage([](const QString& text) {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quorbel"), text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    });
    Setting::shared();
    AuthService::shared();
    // "Sign in" anywhere in the program shows the sign-in window.
    m_signInWindowManager = std::make_unique<SignInWindowManager>();
    AuthService::shared().setSignInPresenter([manager = m_signInWindowManager.get()](auto onSuccess, auto onError) {
        manager->show(std::move(onSuccess), std::move(onError));
    });
    ToolbarManager::shared();
    ServiceWiring::connectServices();

    m_systemMenu = ServiceWiring::makeSystemMenu([this](const QString& sceneId) { openWindow(sceneId); });
    // Ctrl+, in the launcher.
    OpenSettingsView14::setOpenSettings([this] { openWindow(QStringLiteral("settings")); });
}

QuorbelApp::~QuorbelApp()
{
    AuthService::shared().setSignInPresenter({});
    OpenSettingsView14::setOpenSettings({});
    delete m_settingsWindow;
    delete m_welcomeWindow;
    delete m_feedbackWindow;
    AppDelegate::setShared(nullptr);
}

void QuorbelApp::openWindow(const QString& sceneId)
{
    if (sceneId == QLatin1String("settings")) {
        if (m_settingsWindow) {
            // "About Quorbel" may have chosen another tab while the window was open.
            m_settingsWindow->showStoredTab();
        } else {
            SettingsView::Environment environment;
            environment.about = AboutView::defaultEnvironment();
            environment.about.openWindow = [this](const QString& id) { openWindow(id); };
            m_settingsWindow = new SettingsView(environment);
        }
        m_settingsWindow->show();
        m_settingsWindow->raise();
        m_settingsWindow->activateWindow();
        return;
    }
    QPointer<QWidget>* slot = nullptr;
    if (sceneId == QLatin1String("welcome"))
        slot = &m_welcomeWindow;
    else if (sceneId == QLatin1String("feedback"))
        slot = &m_feedbackWindow;
    else
        return;
    if (!*slot) {
        if (slot == &m_welcomeWindow) {
            WelcomePagerView::Environment environment;
            // A successful sign-in on the last page starts what a normal launch starts, unless
            // a sign-in made elsewhere started it already.
            environment.setupServices = [this] { m_appDelegate->setupServicesUnlessStarted(); };
            environment.openAccessibilitySettings = [] { platform::current().accessibility().isProcessTrusted(true); };
            *slot = new WelcomeWindow(environment);
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect frame((*slot)->rect());
                frame.moveCenter(screen->availableGeometry().center());
                (*slot)->move(frame.topLeft());
            }
        } else {
            *slot = new FeedbackWindow;
        }
    }
    (*slot)->show();
    (*slot)->raise();
    (*slot)->activateWindow();
    // While one of the app's own windows is open the program is a regular application.
    WindowManager::shared().registerWindow(slot == &m_welcomeWindow ? SceneID::welcome : SceneID::feedback, *slot);
}

QWidget* QuorbelApp::window(const QString& sceneId) const
{
    if (sceneId == QLatin1String("settings"))
        return m_settingsWindow;
    if (sceneId == QLatin1String("welcome"))
        return m_welcomeWindow;
    if (sceneId == QLatin1String("feedback"))
        return m_feedbackWindow;
    return nullptr;
}

QStringList QuorbelApp::urlArguments(const QStringList& arguments)
{
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments.at(i));
        if (url.isValid() && url.scheme() == QLatin1String("quorbel"))
            urls << arguments.at(i);
    }
    return urls;
}

int QuorbelApp::main(int argc, char** argv)
{
    TerminationSignals::installHandlers();
    // The desktop layer speaks X11: in a Wayland session the program runs through XWayland,
    // where it reaches the applications that do too (Qt would otherwise choose Wayland, where
    // it reaches none).
    if (platform::isWaylandSession() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    // Qt's own warnings go to the program's log too (kept until the log's destinations exist).
    Log::installQtMessageHandler();
    QApplication::setApplicationName(appExecutableName());
    // The name the desktop shows for the program: window titles left empty read "Quorbel",
    // not the executable's lower-case name.
    QApplication::setApplicationDisplayName(QStringLiteral("Quorbel"));
    QApplication::setApplicationVersion(appVersion());
    // Menus the toolkit writes name shortcuts as the rest of the program does ("Super", not "Meta").
    platform::installQtKeyNames();
    QApplication::setDesktopFileName(appBundleIdentifier());
    // Closing the last window keeps the program in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList urls = urlArguments(QApplication::arguments());
    SingleInstance instance;
    if (instance.forwardToRunningInstance(urls))
        return 0;
    instance.listen();

    quorbel::initResources();
    QString platformWarning;
    platform::install(platform::createDefault(&platformWarning));

    auto app = std::make_unique<QuorbelApp>();
    AppDelegate& delegate = app->appDelegate();
    delegate.setStartupWarning(platformWarning);
    QObject::connect(&instance, &SingleInstance::urlsReceived, &delegate, [&delegate](const QStringList& received) {
        QList<QUrl> list;
        for (const QString& text : received)
            list << QUrl(text);
        delegate.openURLs(list);
    });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application, &QCoreApplication::quit);

    QTimer::singleShot(0, &delegate, [&delegate, urls] {
        delegate.applicationDidFinishLaunching();
        QList<QUrl> list;
        for (const QString& text : urls)
            list << QUrl(text);
        delegate.openURLs(list);
    });
    // When the X server goes away, Qt (or Xlib, for the desktop layer's own connection) ends the
    // process with exit(1): the settings and the log are written, and the process ends there,
    // with that code, without tearing anything down.
    TerminationSignals::catchLibraryExits([](int exitCode) {
        QLOG_WARNING(QStringLiteral("A library ended the program with code %1, as Qt and Xlib do when the "
                                    "connection to the X server breaks; the settings are written and the "
                                    "program ends now")
                         .arg(exitCode));
        Setting::shared().flush();
        Log::flush();
    });
    const int exitCode = application.exec();
    // The termination work (settings, log) ran when the loop quit. Wind down in an order where
    // nothing is called after it is gone: the program's windows and their monitors while the
    // desktop layer and the application object live (no event is delivered any more, so the
    // callbacks still queued are dropped), then the network managers with their worker threads
    // (their cached TLS connections close while the application object still exists), then the
    // desktop layer with its threads.
    app.reset();
    network::releaseManagers();
    platform::install(nullptr);
    Log::flush();
    // The process-wide services (lists, caches, the session) hold nothing left to save; tearing
    // them down after the application object is gone is what calls into half-destroyed objects,
    // so the process ends here without that.
    std::_Exit(exitCode);
}
