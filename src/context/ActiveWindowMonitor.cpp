#include "context/ActiveWindowMonitor.h"

#include "accessibility/AXUIElement.h"
#include "core/Constants.h"
#include "platform/Platform.h"

#include <QMetaObject>

namespace {

QString name(const char* attribute)
{
    return QString::fromLatin1(attribute);
}

// One answer of a read as an element or a string; none when it failed, is missing or is of
// another type.
std::optional<platform::Element> elementOf(const platform::Accessibility::AttributeResults& results, qsizetype i)
{
    return i < results.size() && results[i].ok() ? results[i]->toElement() : std::nullopt;
}

std::optional<QString> stringOf(const platform::Accessibility::AttributeResults& results, qsizetype i)
{
    return i < results.size() && results[i].ok() ? results[i]->toString() : std::nullopt;
}

} // namespace

ActiveWindowMonitor& ActiveWindowMonitor::shared()
{
    static ActiveWindowMonitor* monitor = new ActiveWindowMonitor;
    return *monitor;
}

ActiveWindowMonitor::ActiveWindowMonitor(QObject* parent)
    : QObject(parent), textRelatedRoles({name(platform::ax::textFieldRole), name(platform::ax::textAreaRole)})
{
    platform::Accessibility& accessibility = platform::current().accessibility();
    if (accessibility.isProcessTrusted(false)) {
        start();
        return;
    }
    // Not known to be trusted yet: the desktop is asked (with its prompt) without holding up
    // the main thread, and the monitor starts on a yes. On a no it stays idle.
    accessibility.askProcessTrusted(true, this, [this](bool trusted) {
        if (trusted)
            start();
    });
}

void ActiveWindowMonitor::start()
{
    platform::Platform& desktop = platform::current();
    observeWorkspace();
    if (const std::optional<platform::RunningApplication> front = desktop.workspace().frontmostApplication()) {
        setActiveApplication(front);
        observeApplicationOf(front->processIdentifier);
    }
}

ActiveWindowMonitor::~ActiveWindowMonitor()
{
    if (m_workspaceNotificationToken)
        disconnect(m_workspaceNotificationToken);
    removeWindowObserver();
    stopApplicationObserver();
}

void ActiveWindowMonitor::observeWorkspace()
{
    m_workspaceNotificationToken = connect(&platform::current().workspace(),
                                           &platform::Workspace::didActivateApplication, this,
                                           &ActiveWindowMonitor::applicationDidActivate);
}

void ActiveWindowMonitor::applicationDidActivate(pid_t pid)
{
    platform::Platform& desktop = platform::current();
    const std::optional<platform::RunningApplication> application = desktop.workspace().runningApplication(pid);
    if (!application)
        return;
    // The launcher and the settings window leave the tracked application as it was.
    if (isOwnApplication(*application))
        return;
    // The new application may report no window or no focused control; what the previous
    // one had must not be offered as if it belonged to the new one, nor what is still being
    // read of it.
    ++m_windowReads;
    ++m_titleReads;
    ++m_widgetReads;
    removeWindowObserver();
    setActiveWindow(std::nullopt);
    setWindowTitle(std::nullopt);
    if (m_focusedWidget)
        setFocusedWidget(std::nullopt);

    setActiveApplication(application);
    observeApplicationOf(application->processIdentifier);
}

void ActiveWindowMonitor::observeApplicationOf(pid_t pid)
{
    // The previous application's notifications are no longer about the one in front, even
    // before the new one is found.
    stopApplicationObserver();
    m_currentlyObservedApp.reset();
    // Which element is the application may have to be asked of the desktop's accessibility
    // registry, another process: in the background, and a newer activation wins.
    const quint64 lookup = ++m_applicationLookups;
    platform::current().accessibility().applicationElementInBackground(
        pid, this, [this, lookup](const platform::Element& application) {
            if (lookup != m_applicationLookups)
                return;
            m_currentlyObservedApp = application;
            observeApplication();
        });
}

bool ActiveWindowMonitor::isOwnApplication(const platform::RunningApplication& application) const
{
    return application.bundleIdentifier == std::optional<QString>(appBundleIdentifier());
}

void ActiveWindowMonitor::stopApplicationObserver()
{
    if (!m_applicationObserver)
        return;
    if (m_currentlyObservedApp) {
        platform::Accessibility& accessibility = platform::current().accessibility();
        accessibility.removeNotification(*m_applicationObserver, *m_currentlyObservedApp,
                                         name(platform::ax::focusedWindowChanged));
        accessibility.removeNotification(*m_applicationObserver, *m_currentlyObservedApp,
                                         name(platform::ax::focusedUIElementChanged));
    }
    m_applicationObserver.reset();
}

void ActiveWindowMonitor::read(const platform::Element& element, const QStringList& attributes, quint64& serial,
                               std::function<void(const Results&)> apply)
{
    const quint64 mine = ++serial;
    platform::current().accessibility().copyAttributeValuesInBackground(
        element, attributes, this, [&serial, mine, apply = std::move(apply)](const Results& results) {
            if (serial == mine)
                apply(results);
        });
}

void ActiveWindowMonitor::observeApplication()
{
    stopApplicationObserver();
    if (!m_currentlyObservedApp)
        return;
    const platform::Element application = *m_currentlyObservedApp;
    m_applicationObserver = AXUIElement::createObserver(
        application, &ActiveWindowMonitor::applicationCallback,
        QStringList{name(platform::ax::focusedWindowChanged), name(platform::ax::focusedUIElementChanged)}, this);

    // What the application tells of its window and its focus counts unless a notification of a
    // newer window or focus came in while it was read.
    const quint64 windowReads = m_windowReads;
    const quint64 widgetReads = m_widgetReads;
    read(application, {name(platform::ax::focusedWindow), name(platform::ax::focusedUIElement)}, m_applicationReads,
         [this, windowReads, widgetReads](const Results& results) {
             if (m_windowReads == windowReads) {
                 if (const std::optional<platform::Element> window = elementOf(results, 0))
                     observeWindow(*window);
             }
             if (m_widgetReads == widgetReads) {
                 if (const std::optional<platform::Element> focused = elementOf(results, 1))
                     updateFocusedWidget(*focused);
             }
         });
}

void ActiveWindowMonitor::observeWindow(const platform::Element& window)
{
    read(window, {name(platform::ax::title)}, m_windowReads,
         [this, window](const Results& results) { takeWindow(window, stringOf(results, 0)); });
}

void ActiveWindowMonitor::takeWindow(const platform::Element& window, const std::optional<QString>& title)
{
    // A title read of the window before is no longer of the focused window.
    ++m_titleReads;
    setActiveWindow(window);
    setWindowTitle(title);
    removeWindowObserver();
    m_currentlyObservedWindow = window;
    m_windowObserver = AXUIElement::createObserver(window, &ActiveWindowMonitor::windowCallback,
                                                   name(platform::ax::titleChanged), this);
}

void ActiveWindowMonitor::applicationCallback(platform::Observer&, const platform::Element& element,
                                              const QString& notification, void* context)
{
    auto* monitor = static_cast<ActiveWindowMonitor*>(context);
    // Always on a later turn of the main loop than the notification; dropped when the
    // monitor is gone by then.
    if (notification == QLatin1String(platform::ax::focusedWindowChanged)) {
        QMetaObject::invokeMethod(monitor, [monitor, element] { monitor->updateFocusedWindow(element); },
                                  Qt::QueuedConnection);
    } else if (notification == QLatin1String(platform::ax::focusedUIElementChanged)) {
        QMetaObject::invokeMethod(monitor, [monitor, element] { monitor->updateFocusedWidget(element); },
                                  Qt::QueuedConnection);
    }
}

void ActiveWindowMonitor::windowCallback(platform::Observer&, const platform::Element& element,
                                         const QString& notification, void* context)
{
    auto* monitor = static_cast<ActiveWindowMonitor*>(context);
    if (notification == QLatin1String(platform::ax::titleChanged)) {
        QMetaObject::invokeMethod(monitor, [monitor, element] { monitor->updateWindowTitle(element); },
                                  Qt::QueuedConnection);
    }
}

void ActiveWindowMonitor::updateFocusedWindow(const platform::Element& element)
{
    read(element, {name(platform::ax::focusedWindow), name(platform::ax::role)}, m_windowReads,
         [this, element](const Results& results) {
             std::optional<platform::Element> window = elementOf(results, 0);
             // The notification usually names the newly focused window itself, which has no
             // focused window of its own; taking that as "no window" would drop the window on
             // every switch.
             if (!window && stringOf(results, 1) == name(platform::ax::windowRole))
                 window = element;
             if (window) {
                 observeWindow(*window);
                 return;
             }
             setActiveWindow(std::nullopt);
             setWindowTitle(std::nullopt);
             removeWindowObserver();
         });
}

void ActiveWindowMonitor::updateFocusedWidget(const platform::Element& element)
{
    read(element, {name(platform::ax::role), name(AXUIElement::subrole)}, m_widgetReads,
         [this, element](const Results& results) {
             const std::optional<QString> role = stringOf(results, 0);
             // A password field is a text field too, but its text is never offered.
             if (role && textRelatedRoles.contains(*role)
                 && !AXUIElement::isSecureTextField(role, stringOf(results, 1))) {
                 setFocusedWidget(element);
                 return;
             }
             if (m_focusedWidget)
                 setFocusedWidget(std::nullopt);
         });
}

void ActiveWindowMonitor::updateWindowTitle(const platform::Element& element)
{
    read(element, {name(platform::ax::title)}, m_titleReads, [this, element](const Results& results) {
        // A window focused meanwhile has its own title.
        if (m_currentlyObservedWindow == element)
            setWindowTitle(stringOf(results, 0));
    });
}

void ActiveWindowMonitor::removeWindowObserver()
{
    if (m_windowObserver) {
        if (m_currentlyObservedWindow) {
            platform::current().accessibility().removeNotification(*m_windowObserver, *m_currentlyObservedWindow,
                                                                   name(platform::ax::titleChanged));
        }
        m_windowObserver.reset();
    }
    m_currentlyObservedWindow.reset();
}

void ActiveWindowMonitor::setActiveApplication(const std::optional<platform::RunningApplication>& application)
{
    m_activeApplication = application;
    Q_EMIT activeApplicationChanged();
}

void ActiveWindowMonitor::setActiveWindow(const std::optional<platform::Element>& window)
{
    m_activeWindow = window;
    Q_EMIT activeWindowChanged();
}

void ActiveWindowMonitor::setWindowTitle(const std::optional<QString>& title)
{
    m_windowTitle = title;
    Q_EMIT windowTitleChanged();
}

void ActiveWindowMonitor::setFocusedWidget(const std::optional<platform::Element>& widget)
{
    m_focusedWidget = widget;
    Q_EMIT focusedWidgetChanged();
}
