#pragma once

#include <cstdint>
#include <optional>

class QWindow;

namespace platform {

// The program itself as the desktop sees it.
class Application {
public:
    // regular: a normal application with a task-bar entry; accessory: no task-bar entry,
    // reached through its tray icon and its own windows; prohibited: never shown at all.
    enum class ActivationPolicy { regular, accessory, prohibited };

    virtual ~Application();

    // Kept and reported back even where the desktop has no such notion (then it changes nothing).
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // The last policy set; regular until one is set.
    virtual ActivationPolicy activationPolicy() const = 0;
    // Brings the program to the front, taking keyboard focus from the frontmost application;
    // does nothing when the desktop refuses.
    virtual void activate() = 0;
    // Gives one of the program's windows the keyboard focus as the answer to the user's latest
    // input (a global hot key's press), so that the desktop's focus-stealing prevention lets it
    // through also when no window of the program had the focus. A window not mapped yet gets
    // it once it is on screen. Does nothing for a null window or when the desktop refuses.
    virtual void activateWindow(QWindow* window) = 0;
    // Keeps a panel of the program (the launcher, a pop-up) out of the taskbar and the pager:
    // it is no window to switch to. Called as the window is about to be shown (from its show
    // event) or while it is shown. Does nothing for a null window or where the desktop has no
    // taskbar notion.
    virtual void keepOutOfTaskbar(QWindow* window) = 0;
    // Stands a window the program has just ordered front above all its other windows, once
    // it is on screen, also above the ones the window manager does not stack (the floating
    // toolbar and its tooltip bypass it): the window ordered front last is on top. Does
    // nothing for a null window or a hidden one.
    virtual void orderAboveOwnWindows(QWindow* window) = 0;
    // How many times the user has pressed a key or a mouse button anywhere on the desktop so far,
    // as far as the desktop has told the program (presses it has not handled yet included);
    // none where the desktop does not tell. It only grows: two readings tell whether the user
    // pressed anything in between.
    virtual std::optional<std::uint64_t> userPressCount() = 0;
};

} // namespace platform
