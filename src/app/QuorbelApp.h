#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class AppDelegate;
class SettingsView;
class SignInWindowManager;
class SystemMenu;
class QWidget;

// The app object: brings the process-wide services up in a fixed order, owns the
// menu-bar (tray) menu and opens the app's window scenes by identifier.
class QuorbelApp : public QObject {
    Q_OBJECT
public:
    QuorbelApp();
    ~QuorbelApp() override;

    AppDelegate& appDelegate() { return *m_appDelegate; }
    // Opens (or raises) the window scene with this identifier: "settings", "welcome", "feedback".
    void openWindow(const QString& sceneId);
    QWidget* window(const QString& sceneId) const;
    // The tray item's menu.
    SystemMenu& systemMenu() const { return *m_systemMenu; }

    // Process entry; returns the exit code when the event loop ends.
    static int main(int argc, char** argv);
    // The "quorbel" URLs among the program's arguments.
    static QStringList urlArguments(const QStringList& arguments);

private:
    std::unique_ptr<AppDelegate> m_appDelegate;
    std::unique_ptr<SystemMenu> m_systemMenu;
    std::unique_ptr<SignInWindowManager> m_signInWindowManager;
    QPointer<SettingsView> m_settingsWindow;
    QPointer<QWidget> m_welcomeWindow;
    QPointer<QWidget> m_feedbackWindow;
};
