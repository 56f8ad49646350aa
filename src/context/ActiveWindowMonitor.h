#pragma once

#include "platform/Accessibility.h"
#include "platform/Workspace.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Follows which other application is active, its focused window and that window's title,
// and its focused text control, for the launcher's window context item.
//
// Created on first use; it asks for accessibility trust (with the system prompt) once, and
// without trust stays idle for the life of the process.
//
// Its reads of the other application are made in the background and applied when their answers
// come: it follows every focus change, those the program's own Insert causes included, and an
// application may answer late or not at all (a browser asking for the clipboard the program
// owns answers nothing until it has it). A read overtaken by a newer change is dropped.
class ActiveWindowMonitor : public QObject {
    Q_OBJECT
public:
    static ActiveWindowMonitor& shared();
    explicit ActiveWindowMonitor(QObject* parent = nullptr);
    ~ActiveWindowMonitor() override;

    // The last activated application other than this program.
    const std::optional<platform::RunningApplication>& activeApplication() const { return m_activeApplication; }
    // Its focused window.
    const std::optional<platform::Element>& activeWindow() const { return m_activeWindow; }
    // That window's "AXTitle".
    const std::optional<QString>& windowTitle() const { return m_windowTitle; }
    // Its focused element, only while that is a text field or text area (never a password field).
    const std::optional<platform::Element>& focusedWidget() const { return m_focusedWidget; }

    // Roles that count as a text control.
    const QStringList textRelatedRoles;

Q_SIGNALS:
    // Each is emitted on every assignment of its property.
    void activeApplicationChanged();
    void activeWindowChanged();
    void windowTitleChanged();
    void focusedWidgetChanged();

protected:
    virtual void observeWorkspace();
    virtual void observeApplication();
    virtual void updateFocusedWindow(const platform::Element& element);
    virtual void updateFocusedWidget(const platform::Element& element);
    virtual void removeWindowObserver();
    void updateWindowTitle(const platform::Element& element);
    bool isOwnApplication(const platform::RunningApplication& application) const;

private:
    static void applicationCallback(platform::Observer& observer, const platform::Element& element,
                                    const QString& notification, void* context);
    static void windowCallback(platform::Observer& observer, const platform::Element& element,
                               const QString& notification, void* context);

    // Follows the workspace and takes the application in front, once trust is there.
    void start();
    void applicationDidActivate(pid_t pid);
    // Finds the application's element in the background, then observes it.
    void observeApplicationOf(pid_t pid);
    void stopApplicationObserver();
    // Reads the window's title, then takes the window as the focused one.
    void observeWindow(const platform::Element& window);
    void takeWindow(const platform::Element& window, const std::optional<QString>& title);
    using Results = platform::Accessibility::AttributeResults;
    // Reads in the background; `apply` runs with the answers unless a newer read of the same
    // `serial` counter was made meanwhile.
    void read(const platform::Element& element, const QStringList& attributes, quint64& serial,
              std::function<void(const Results&)> apply);

    void setActiveApplication(const std::optional<platform::RunningApplication>& application);
    void setActiveWindow(const std::optional<platform::Element>& window);
    void setWindowTitle(const std::optional<QString>& title);
    void setFocusedWidget(const std::optional<platform::Element>& widget);

    std::optional<platform::RunningApplication> m_activeApplication;
    std::optional<platform::Element> m_activeWindow;
    std::optional<QString> m_windowTitle;
    std::optional<platform::Element> m_focusedWidget;
    std::shared_ptr<platform::Observer> m_applicationObserver;
    std::shared_ptr<platform::Observer> m_windowObserver;
    std::optional<platform::Element> m_currentlyObservedApp;
    std::optional<platform::Element> m_currentlyObservedWindow;
    QMetaObject::Connection m_workspaceNotificationToken;
    // Each counts the reads of one kind of fact; only the latest read's answer is taken.
    quint64 m_applicationReads = 0;
    quint64 m_applicationLookups = 0;
    quint64 m_windowReads = 0;
    quint64 m_titleReads = 0;
    quint64 m_widgetReads = 0;
};
