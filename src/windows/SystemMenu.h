#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWindow;

// The program's permanent user interface: the tray item titled "Quorbel" and its menu. The
// menu opens the launcher, offers sign-in while signed out, shows the version, opens the
// settings window, checks for updates, opens the feedback window, pauses the floating
// toolbar, offers a "Debug" submenu in test builds, and quits. It is rebuilt whenever
// something it shows changes.
class SystemMenu : public QObject {
    Q_OBJECT
public:
    // The settings tabs, as stored under "selectedSettingsTab".
    enum class SettingsTab { general = 0, account = 1, about = 2 };

    // What the items do; the program connects them to its services. An empty one does nothing.
    // "Check for Updates" and the Debug submenu's resets are signals instead.
    struct Actions {
        std::function<void()> openLauncher;
        std::function<void()> signIn;
        std::function<void()> openSettings; // opens the settings window or brings it forward
        std::function<void(const QString& sceneId)> openWindow;
        std::function<void()> toggleToolbarPause;
        std::function<void()> quit = [] { quitApplication(); };
        std::function<void()> activate; // brings the program forward
    };
    // What the menu shows, read at every rebuild; an empty one reads false. The program calls
    // requestRebuild() whenever one of them changes.
    struct State {
        std::function<bool()> isSignedIn;
        std::function<bool()> showsFloatingToolbar; // the setting (the stored switch is read here)
        std::function<bool()> isToolbarPaused;
    };

    // `showTrayIcon` false keeps the item off the desktop (tests).
    explicit SystemMenu(Actions actions, State state, bool showTrayIcon = true);
    ~SystemMenu() override;

    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }

    // Opens the menu at the pointer, as a click on the tray item does; nothing while it is open.
    void showMenuAtPointer();
    // Builds the menu again from the current session, settings, toolbar state and shortcut.
    void rebuild();
    // Rebuilds on the next turn of the event loop, so a burst of changes rebuilds once.
    void requestRebuild();
    // The key combination shown on "Open Launcher" (none: no key shown); rebuilds at once.
    void setOpenLauncherKeyboardShortcut(const std::optional<QKeySequence>& shortcut);
    std::optional<QKeySequence> openLauncherKeyboardShortcut() const { return m_openLauncherKeyboardShortcut; }

    // Asks the application to end (also the end of a reset of all data).
    static void quitApplication();
    // The stored settings tab ("selectedSettingsTab", default general).
    static SettingsTab selectedSettingsTab();
    static void setSelectedSettingsTab(SettingsTab tab);

Q_SIGNALS:
    void rebuilt();
    // "Check for Updates" was chosen (after the program is brought forward).
    void checkForUpdatesRequested();
    // The Debug submenu's "Clear data", or an environment choice: erase everything and quit.
    void resetAllDataRequested();

private:
    // A menu item that brings the settings window forward after running `action`.
    QAction* addOpenSettingsButton(const QString& text, std::function<void()> action);
    // Called as an item that opens a window is chosen: the window of the program that takes the
    // focus next keeps it through the menu's closing (see SystemMenu.cpp).
    void keepFocusOfOpenedWindow();
    // After the item's action: the window it showed, when Qt held the focus on it already.
    void keepFocusOfShownWindow();
    void chooseEnvironment(const QString& rawValue);

    Actions m_actions;
    State m_state;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    QPointer<QMenu> m_debugMenu; // test builds
    QPointer<QObject> m_focusKeeper;
    // Which window held the keyboard focus as the menu opened: the program's own (Qt's focus
    // window, where the desktop's focus is in it too), else another application's, by its window
    // and process.
    struct FocusAtOpening {
        QPointer<QWindow> own;
        std::optional<quint64> window;
        std::optional<pid_t> process;
    };
    FocusAtOpening m_focusAtOpening;
    std::optional<QKeySequence> m_openLauncherKeyboardShortcut;
    bool m_rebuildQueued = false;
};
