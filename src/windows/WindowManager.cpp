/*
 * Keeps the program's scene windows in a map keyed by SceneID and sets the application's
 * activation policy from it. Windows enter through focus changes (focusWindowChanged, then
 * windowDidOpen, then registerWindow) or through a direct registerWindow call. Each registered
 * window gets this manager as its event filter and a destroyed handler, and leaves the table on a
 * non-spontaneous hide or on destruction, both followed by updateActivationPolicy. The file also
 * finds the screen under the mouse and defines WindowAccessor.
 */
#include "windows/WindowManager.h"

#include "platform/Platform.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

WindowManager& WindowManager::shared()
{
    // Created on the first call and never destroyed; that call must come after the QApplication
    // exists, otherwise the constructor connects nothing.
    static WindowManager* manager = new WindowManager;
    return *manager;
}

WindowManager::WindowManager()
{
    // Every window of the process that becomes active passes through windowDidOpen.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, &WindowManager::focusWindowChanged);
}

void WindowManager::focusWindowChanged(QWindow* window)
{
    if (!window)
        return;
    // Maps the newly focused QWindow back to its top-level widget; a focus window without one is
    // ignored.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) {
            windowDidOpen(widget);
            return;
        }
    }
}

bool WindowManager::isTracked(const QWidget* window) const
{
    for (const auto& tracked : m_openWindows) {
        if (tracked == window)
            return true;
    }
    return false;
}

void WindowManager::windowDidOpen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    // Coming back to a tracked window (after switching applications) changes nothing.
    if (isTracked(window))
        return;
    std::optional<SceneID> id;
    const QString identifier = window->objectName();
    if (identifier == settingsWindowID())
        id = SceneID::settings;
    else if (!identifier.isEmpty())
        id = SceneIDInfo::fromRawValue(identifier);
    // The launcher panel, the toolbar, tooltips and anything else without a scene
    // identifier are never tracked.
    if (!id)
        return;
    registerWindow(*id, window);
}

void WindowManager::windowWillClose(QWidget* window)
{
    // Removes only the first entry holding this window; a window that is not in the table leaves
    // the policy untouched.
    for (auto it = m_openWindows.begin(); it != m_openWindows.end(); ++it) {
        if (it.value() == window) {
            m_openWindows.erase(it);
            updateActivationPolicy();
            return;
        }
    }
}

void WindowManager::updateActivationPolicy()
{
    auto& application = platform::current().application();
    if (!openWindows().isEmpty()) {
        application.setActivationPolicy(platform::Application::ActivationPolicy::regular);
        application.activate();
    } else {
        application.setActivationPolicy(platform::Application::ActivationPolicy::accessory);
    }
}

void WindowManager::registerWindow(SceneID id, QWidget* window)
{
    setDelegateOf(window);
    setOpenWindow(id, window);
    updateActivationPolicy();
}

void WindowManager::setDelegateOf(QWidget* window)
{
    // The dynamic property marks a window as already wired, so registering it again, even under
    // another id, adds no second filter or destroyed handler.
    if (!window || window->property("quorbelWindowDelegate").toBool())
        return;
    window->setProperty("quorbelWindowDelegate", true);
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this](QObject* object) {
        // The QPointer in the table is already null: drop null entries.
        bool removed = false;
        for (auto it = m_openWindows.begin(); it != m_openWindows.end();) {
            if (it.value().isNull() || it.value() == object) {
                it = m_openWindows.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
        if (removed)
            updateActivationPolicy();
    });
}

void WindowManager::setOpenWindow(SceneID id, QWidget* window)
{
    // QMap::insert replaces an earlier window stored under the same id; that window keeps its
    // filter.
    m_openWindows.insert(id, window);
}

QMap<SceneID, QWidget*> WindowManager::openWindows() const
{
    QMap<SceneID, QWidget*> windows;
    for (auto it = m_openWindows.cbegin(); it != m_openWindows.cend(); ++it) {
        // Null QPointers are skipped, so a deleted window never keeps the policy regular.
        if (it.value())
            windows.insert(it.key(), it.value());
    }
    return windows;
}

void WindowManager::resetForTesting()
{
    m_openWindows.clear();
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event)
{
    // A window closes by being hidden (close() hides an accepted window); a spontaneous hide
    // is the desktop minimising or unmapping it, which does not close it.
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        auto* window = qobject_cast<QWidget*>(watched);
        if (window && window->isWindow())
            windowWillClose(window);
    }
    return QObject::eventFilter(watched, event);
}

std::optional<platform::Screen> screenUnderMouse()
{
    const auto& screens = platform::current().screens();
    return screens.screenContaining(screens.mouseLocation());
}

WindowAccessor::WindowAccessor(std::function<void(QWidget*)> onWindow, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPointer<WindowAccessor> self(this);
    // Deferred to the next loop turn so the widget has been placed in its parent chain by then;
    // self guards against its deletion in between.
    QTimer::singleShot(0, this, [self, onWindow = std::move(onWindow)] {
        if (!self || !onWindow)
            return;
        QWidget* top = self->window();
        // A widget with no parent is its own window(), and that case is reported as nullptr rather
        // than as the accessor.
        onWindow(top == self.data() ? nullptr : top);
    });
}
