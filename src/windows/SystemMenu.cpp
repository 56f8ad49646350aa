#include "windows/SystemMenu.h"

#include "core/Constants.h"
#include "core/Env.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "platform/Platform.h"

#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {
const QString selectedSettingsTabKey = QStringLiteral("selectedSettingsTab");
} // namespace

namespace {
bool read(const std::function<bool()>& source)
{
    return source && source();
}

// Keeps the window an item of the menu opened in front and focused through the menu's closing.
// As the menu closes, the focus may go back to the window that held it when the menu opened
// (the end of the menu's keyboard grab hands it back there) after the new window took it: the
// launcher would take that for the user leaving and hide, another window would stay behind.
// So, shortly after the choice and until the user's next press, a loss of the focus to that
// very window is taken back. Any other change (a window that maps after the choice, another
// program's activation, a window under the pointer) is left alone, and so is everything after a
// press or once the moment has passed. A desktop that keeps taking the focus away is let be
// after a few takes.
class FocusKeeper final : public QObject {
public:
    static constexpr int takeLimit = 3;

    static constexpr int handBackWindowMs = 1500;

    FocusKeeper(QObject* parent, QPointer<QWindow> ownAtOpening, std::optional<platform::WindowID> windowAtOpening,
                std::optional<pid_t> processAtOpening)
        : QObject(parent)
        , m_pressesAtChoice(platform::current().application().userPressCount())
        , m_ownAtOpening(std::move(ownAtOpening))
        , m_windowAtOpening(windowAtOpening)
        , m_processAtOpening(processAtOpening)
    {
        m_sinceChoice.start();
        // The window the item opens is the next one to take the focus (made before the item
        // runs, which may hand a window the focus at once).
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &FocusKeeper::focusWindowChanged);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window.data())
            return false;
        if (event->type() == QEvent::Hide) {
            end();
        } else if (event->type() == QEvent::WindowDeactivate) {
            if (!isHandBack()) {
                end();
                return false;
            }
            ++m_takes;
            QLOG_DEBUG(QStringLiteral("The focus left \"%1\" for the window that held it as the menu opened, before any "
                                      "press since the menu's choice: taken back (%2 of %3)")
                           .arg(m_window->windowTitle())
                           .arg(m_takes)
                           .arg(takeLimit));
            m_window->raise();
            m_window->activateWindow();
            // As answer to the choice in the menu, the user's latest press.
            platform::current().application().activateWindow(m_window->windowHandle());
            return true; // not the user leaving the window
        }
        return false;
    }

private:
    bool userPressedSinceChoice() const
    {
        return !m_pressesAtChoice || platform::current().application().userPressCount() != m_pressesAtChoice;
    }

    bool isHandBack() const
    {
        if (m_takes >= takeLimit || userPressedSinceChoice() || m_sinceChoice.elapsed() > handBackWindowMs)
            return false;
        const QWindow* focus = QGuiApplication::focusWindow();
        if (m_ownAtOpening && m_ownAtOpening != m_window->windowHandle())
            return focus == m_ownAtOpening.data();
        if (focus && focus != m_window->windowHandle())
            return false; // another window of the program
        platform::Workspace& workspace = platform::current().workspace();
        if (m_windowAtOpening)
            return workspace.keyboardFocusWindow() == m_windowAtOpening;
        return m_processAtOpening && workspace.keyboardFocusProcessIdentifier() == m_processAtOpening;
    }

public:
    // The window the item's action showed, when Qt holds the focus on it already: a panel shown
    // again right after it was hidden is still Qt's focus window (Qt believes a focus-out only
    // after a moment), and no change of the focus window tells of it then.
    void adoptFocusWindow() { focusWindowChanged(QGuiApplication::focusWindow()); }

private:
    void focusWindowChanged(QWindow* window)
    {
        if (m_window || !window)
            return;
        // The user went on meanwhile: this is not the window the choice opened.
        if (userPressedSinceChoice()) {
            end();
            return;
        }
        // The window that held the focus as the menu opened gets it back as the menu closes.
        if (window == m_ownAtOpening.data())
            return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The menu itself, and a window hidden since, are not what the choice opened.
            if (widget->windowHandle() == window && widget->isVisible() && widget->windowType() != Qt::Popup) {
                m_window = widget;
                widget->installEventFilter(this);
                return;
            }
        }
    }

    void end()
    {
        disconnect(qGuiApp, &QGuiApplication::focusWindowChanged, this, nullptr);
        if (m_window)
            m_window->removeEventFilter(this);
        deleteLater();
    }

    const std::optional<std::uint64_t> m_pressesAtChoice;
    const QPointer<QWindow> m_ownAtOpening;
    const std::optional<platform::WindowID> m_windowAtOpening;
    const std::optional<pid_t> m_processAtOpening;
    QElapsedTimer m_sinceChoice;
    QPointer<QWidget> m_window;
    int m_takes = 0;
};
} // namespace

SystemMenu::SystemMenu(Actions actions, State state, bool showTrayIcon)
    : m_actions(std::move(actions))
    , m_state(std::move(state))
    , m_menu(std::make_unique<QMenu>())
    , m_trayIcon(std::make_unique<QSystemTrayIcon>())
{
    m_menu->setTitle(QStringLiteral("Quorbel"));
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        // Qt may still name as its focus window a window hidden a moment ago, or one the user left
        // for another program a moment ago (Qt believes a focus-out only after a while): only the
        // desktop's focus in that very window makes it the window that held the focus.
        platform::Workspace& workspace = platform::current().workspace();
        QWindow* own = QGuiApplication::focusWindow();
        if (own && (!own->isVisible() || workspace.keyboardFocusIsIn(platform::WindowID(own->winId())) == false))
            own = nullptr;
        m_focusAtOpening = {own, workspace.keyboardFocusWindow(), workspace.keyboardFocusProcessIdentifier()};
    });
    rebuild();

    m_trayIcon->setIcon(QIcon(QStringLiteral(":/images/menu_icon.svg")));
    m_trayIcon->setToolTip(QStringLiteral("Quorbel"));
    m_trayIcon->setContextMenu(m_menu.get());
    // A left click opens the same menu as a right click (the tray shows the right click's
    // menu itself), so the item opens on a plain click as a menu-bar item does.
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            showMenuAtPointer();
    });
    if (showTrayIcon)
        m_trayIcon->show();
}

SystemMenu::~SystemMenu() = default;

void SystemMenu::showMenuAtPointer()
{
    if (!m_menu->isVisible())
        m_menu->popup(QCursor::pos());
}

void SystemMenu::requestRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        rebuild();
    });
}

void SystemMenu::setOpenLauncherKeyboardShortcut(const std::optional<QKeySequence>& shortcut)
{
    m_openLauncherKeyboardShortcut = shortcut;
    rebuild();
}

void SystemMenu::keepFocusOfOpenedWindow()
{
    delete m_focusKeeper.data();
    m_focusKeeper = new FocusKeeper(this, m_focusAtOpening.own, m_focusAtOpening.window, m_focusAtOpening.process);
}

void SystemMenu::keepFocusOfShownWindow()
{
    if (auto* keeper = static_cast<FocusKeeper*>(m_focusKeeper.data()))
        keeper->adoptFocusWindow();
}

QAction* SystemMenu::addOpenSettingsButton(const QString& text, std::function<void()> action)
{
    QAction* item = m_menu->addAction(text);
    connect(item, &QAction::triggered, this, [this, action = std::move(action)] {
        keepFocusOfOpenedWindow();
        if (m_actions.activate)
            m_actions.activate();
        if (action)
            action();
        // The settings window opens on the next turn, after the menu has closed.
        QTimer::singleShot(0, this, [this] {
            if (m_actions.openSettings)
                m_actions.openSettings();
        });
    });
    return item;
}

void SystemMenu::rebuild()
{
    m_menu->clear();
    // clear() deletes the menu's own items but not a submenu: the submenu owns the item that
    // opens it, and stays a child of the menu. The Debug submenu goes with the items, once
    // control is back in the event loop (the rebuild may run while it is open).
    if (m_debugMenu)
        m_debugMenu->deleteLater();

    QAction* openLauncher = m_menu->addAction(QStringLiteral("Open Launcher"));
    if (m_openLauncherKeyboardShortcut)
        openLauncher->setShortcut(*m_openLauncherKeyboardShortcut);
    connect(openLauncher, &QAction::triggered, this, [this] {
        keepFocusOfOpenedWindow();
        if (m_actions.openLauncher)
            m_actions.openLauncher();
        keepFocusOfShownWindow();
    });
    m_menu->addSeparator();

    if (!read(m_state.isSignedIn)) {
        QAction* signIn = m_menu->addAction(QStringLiteral("Sign in"));
        connect(signIn, &QAction::triggered, this, [this] {
            keepFocusOfOpenedWindow();
            if (m_actions.signIn)
                m_actions.signIn();
            keepFocusOfShownWindow();
        });
        m_menu->addSeparator();
    }

    // The version line is text, not a command.
    m_menu->addAction(appVersionText())->setEnabled(false);

    addOpenSettingsButton(QStringLiteral("About Quorbel"), [] { setSelectedSettingsTab(SettingsTab::about); });

    QAction* checkForUpdates = m_menu->addAction(QStringLiteral("Check for Updates"));
    connect(checkForUpdates, &QAction::triggered, this, [this] {
        Q_EMIT checkForUpdatesRequested();
        if (m_actions.activate)
            m_actions.activate();
    });

    QAction* settings = addOpenSettingsButton(QStringLiteral("Settings..."), {});
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_menu->addSeparator();

    QAction* feedback = m_menu->addAction(QStringLiteral("Send Feedback..."));
    connect(feedback, &QAction::triggered, this, [this] {
        keepFocusOfOpenedWindow();
        if (m_actions.openWindow)
            m_actions.openWindow(QStringLiteral("feedback"));
        if (m_actions.activate)
            m_actions.activate();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("feedback")) {
                window->show();
                window->raise();
                window->activateWindow();
                break;
            }
        }
        keepFocusOfShownWindow();
    });
    m_menu->addSeparator();

    // Only once the switch was written to user defaults (by changing the setting) and while
    // the setting is on.
    if (UserDefaults::standard().boolValue(QStringLiteral("kShowsFloatingToolbar"))
        && read(m_state.showsFloatingToolbar)) {
        const bool paused = read(m_state.isToolbarPaused);
        QAction* pause = m_menu->addAction(paused ? QStringLiteral("\u23F5  Resume Floating Toolbar ")
                                                  : QStringLiteral("\u23F8  Pause Floating Toolbar"));
        connect(pause, &QAction::triggered, this, [this] {
            if (m_actions.toggleToolbarPause)
                m_actions.toggleToolbarPause();
        });
    }

    if (EnvInfo::current() == Env::test) {
        QMenu* debug = m_menu->addMenu(QStringLiteral("Debug"));
        m_debugMenu = debug;
        QAction* clear = debug->addAction(QStringLiteral("Clear data"));
        connect(clear, &QAction::triggered, this, [this] {
            QTimer::singleShot(0, this, [this] { Q_EMIT resetAllDataRequested(); });
        });
        debug->addSeparator();
        // The environment picker: its options inline, as checkable items, with no label.
        auto* group = new QActionGroup(debug);
        group->setExclusive(true);
        const std::pair<const char*, Env> options[] = {{"Production", Env::production}, {"Test", Env::test}};
        for (const auto& [title, env] : options) {
            QAction* option = debug->addAction(QString::fromLatin1(title));
            option->setCheckable(true);
            option->setChecked(EnvInfo::current() == env);
            group->addAction(option);
            const QString raw = EnvInfo::rawValue(env);
            connect(option, &QAction::triggered, this, [this, raw] { chooseEnvironment(raw); });
        }
    }

    QAction* quit = m_menu->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });

    Q_EMIT rebuilt();
}

void SystemMenu::chooseEnvironment(const QString& rawValue)
{
    UserDefaults::standard().setString(QStringLiteral("kAppEnv"), rawValue);
    QTimer::singleShot(0, this, [this] { Q_EMIT resetAllDataRequested(); });
}

void SystemMenu::quitApplication()
{
    QCoreApplication::quit();
}

SystemMenu::SettingsTab SystemMenu::selectedSettingsTab()
{
    const auto stored = UserDefaults::standard().integer(selectedSettingsTabKey);
    if (stored && *stored >= 0 && *stored <= 2)
        return static_cast<SettingsTab>(*stored);
    return SettingsTab::general;
}

void SystemMenu::setSelectedSettingsTab(SettingsTab tab)
{
    UserDefaults::standard().setValue(selectedSettingsTabKey, static_cast<int>(tab));
}
