#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

// The application's delegate: runs the launch sequence, starts the services, watches the
// pasteboard and reacts to system wake and to opened "quorbel" URLs.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Delays of the launch sequence; tests shorten them.
    struct Timing {
        int updateCheckDelayMs = 30000;
        int launcherDelayMs = 200;
        // The launcher panel is built, hidden, this long after the services start, when the
        // launch's own work is done, so that the first press of its hot key only shows it.
        int launcherPrepareDelayMs = 1500;
    };

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The application-wide delegate (set by the app object).
    static AppDelegate* shared();
    static void setShared(AppDelegate* delegate);

    void setTiming(const Timing& timing) { m_timing = timing; }
    const Timing& timing() const { return m_timing; }

    // Opens a window scene by its identifier ("welcome", "feedback", ...).
    void setOpenWindow(std::function<void(const QString&)> openWindow) { m_openWindow = std::move(openWindow); }

    // Shows a message to the user (a dialog that does not block).
    void setShowMessage(std::function<void(const QString&)> showMessage) { m_showMessage = std::move(showMessage); }

    // The launch sequence.
    void applicationDidFinishLaunching();
    // Starts the services; safe to call more than once.
    void setupServices();
    // Starts the services unless they are running: a first run's sign-in, wherever it was made.
    void setupServicesUnlessStarted();
    void setupAppEnv();
    void setupLogging();
    // Posts "pasteboardDidChangeNotification" (with the pasteboard) when the change count
    // moved since the last look; run at launch and on each change the desktop announces.
    void checkPasteboard();
    void systemDidWake();
    // Opened URLs: those of scheme "quorbel" go to handleURL, in order.
    void openURLs(const QList<QUrl>& urls);
    void handleURL(const QUrl& url);
    // Termination: only the pasteboard watch stops (and pending settings are written).
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    qint64 lastChangeCount() const { return m_lastChangeCount; }
    bool isWatchingPasteboard() const;
    bool servicesStarted() const { return m_servicesStarted; }
    // A warning to log once logging is set up (for example: the platform backend in use).
    void setStartupWarning(const QString& warning) { m_startupWarning = warning; }
    // The log file in use, once logging is set up.
    QString logFilePath() const { return m_logFilePath; }

Q_SIGNALS:
    void servicesDidStart();

private:
    void installSelectionMonitor();
    // A first run's successful sign-in: starts the services if they are not running.
    void startServicesAfterSignIn();
    // Runs `work` once the stored session has been read from the keyring (at once when it has).
    void whenStoredSessionRead(std::function<void()> work);

    Timing m_timing;
    std::function<void(const QString&)> m_openWindow;
    std::function<void(const QString&)> m_showMessage;
    QMetaObject::Connection m_pasteboardWatch;
    qint64 m_lastChangeCount = 0;
    bool m_servicesStarted = false;
    bool m_wakeObserverRegistered = false;
    bool m_loggingSetUp = false;
    QString m_startupWarning;
    QString m_logFilePath;
};
