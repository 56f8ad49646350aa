#pragma once

#include "platform/Screens.h"
#include "windows/SceneID.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class QWindow;

// Keeps the table of the program's own open windows (settings, welcome, feedback, sign-in)
// and switches the activation policy with it: regular (task-bar entry, keyboard focus)
// while any of them is open, accessory (tray only) when none is.
//
// A window is recognised by its identifier, which is its object name (see SceneID).
// Windows become tracked when they become active, or when their owner registers them.
class WindowManager : public QObject {
    Q_OBJECT
public:
    static WindowManager& shared();

    // The identifier the settings window carries; it is tracked as SceneID::settings.
    static QString settingsWindowID() { return QStringLiteral("settings"); }

    // A window of the process became the active (key) window.
    virtual void windowDidOpen(QWidget* window);
    // A window whose delegate this manager is goes away (closed, hidden or destroyed).
    void windowWillClose(QWidget* window);
    // Regular while openWindows is not empty (bringing the program to the front), else accessory.
    virtual void updateActivationPolicy();

    // What an owner does when it learns its window: become its delegate, store it under
    // `id` (replacing an earlier one) and update the policy.
    void registerWindow(SceneID id, QWidget* window);
    // Makes this manager the window's delegate: it hears when the window closes.
    void setDelegateOf(QWidget* window);

    // The tracked windows; entries whose window was deleted are already gone.
    QMap<SceneID, QWidget*> openWindows() const;
    // Stores without touching the policy (owners then call updateActivationPolicy themselves).
    void setOpenWindow(SceneID id, QWidget* window);

    // Forgets every tracked window (tests).
    void resetForTesting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowManager();
    void focusWindowChanged(QWindow* window);
    bool isTracked(const QWidget* window) const;

    QMap<SceneID, QPointer<QWidget>> m_openWindows;
};

// The screen that holds the mouse pointer: the first screen, in the desktop's order, whose
// frame contains the pointer; none when none does or there are no screens.
std::optional<platform::Screen> screenUnderMouse();

// Tells a view which window it ends up in: on the next turn of the event loop after it is
// created it hands its top-level window (none when it is not in one yet) to `onWindow`.
class WindowAccessor : public QWidget {
    Q_OBJECT
public:
    explicit WindowAccessor(std::function<void(QWidget*)> onWindow, QWidget* parent = nullptr);
};
