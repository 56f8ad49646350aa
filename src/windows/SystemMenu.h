#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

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

    // What the items do; each defaults to the real action.
    struct Actions {
        std::function<void()> openLauncher;
        std::function<void()> signIn;
        std::function<void()> openSettings; // opens the settings window or brings it forward
        std::function<void()> checkForUpdates;
        std::function<void(const QString& sceneId)> openWindow;
        std::function<void()> quit;
        std::function<void()> resetAllData;
        std::function<void()> activate; // brings the program forward
    };

    static Actions defaultActions();

    // `showTrayIcon` false keeps the item off the desktop (tests).
    explicit SystemMenu(Actions actions = defaultActions(), bool showTrayIcon = true);
    ~SystemMenu() override;

    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }

    // Builds the menu again from the current session, settings, toolbar state and shortcut.
    void rebuild();
    // The key combination shown on "Open Launcher"; none until the recorded shortcut changes.
    std::optional<QKeySequence> openLauncherKeyboardShortcut() const { return m_openLauncherKeyboardShortcut; }

    // Asks the application to end (also the end of a reset of all data).
    static void quitApplication();
    // The stored settings tab ("selectedSettingsTab", default general).
    static SettingsTab selectedSettingsTab();
    static void setSelectedSettingsTab(SettingsTab tab);

Q_SIGNALS:
    void rebuilt();

private:
    void openLauncherShortcutChanged();
    // A menu item that brings the settings window forward after running `action`.
    QAction* addOpenSettingsButton(const QString& text, std::function<void()> action);
    void chooseEnvironment(const QString& rawValue);

    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::optional<QKeySequence> m_openLauncherKeyboardShortcut;
    bool m_rebuildQueued = false;
};
