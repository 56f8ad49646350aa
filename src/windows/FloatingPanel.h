#pragma once

#include "platform/Workspace.h"
#include "ui/Binding.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

// The focusable floating panel that hosts the launcher and its result page. Unlike the
// toolbar's panel it can take keyboard focus, so its text fields take typing. It reports
// whether it is shown, hovered or pinned through bindings to the state of its owner, and it
// hides itself when it loses focus unless it is pinned.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Absent isPresented / isHovered read true, absent isPinned reads false.
        std::optional<Binding<bool>> isPresented;
        std::optional<Binding<bool>> isHovered;
        std::optional<Binding<bool>> isPinned;
        double cornerRadius = 12;
    };

    // `content` is built once and kept as the root view.
    FloatingPanel(const std::function<QWidget*(FloatingPanel*)>& content, Options options);
    ~FloatingPanel() override;

    QWidget* rootView() const { return m_rootView; }
    const Binding<bool>& isPresented() const { return m_isPresented; }
    const Binding<bool>& isHoveredBinding() const { return m_isHovered; }
    const Binding<bool>& isPinned() const { return m_isPinned; }
    // The holder of the panel may put another pinned binding in place (the result page shares
    // its pin button's flag with the panel while it is shown).
    void setIsPinned(Binding<bool> binding) { m_isPinned = std::move(binding); }
    double cornerRadius() const { return m_cornerRadius; }

    // Writes the hovered binding (the panel's hover tracking calls it).
    void setIsHovered(bool hovered);

    // Shows the panel, raises it and gives it keyboard focus.
    void makeKeyAndOrderFront();
    // Shows and raises the panel without taking focus.
    void orderFront();
    // Hides the panel; `reason` goes to the log with the hide.
    void orderOut(const QString& reason = QStringLiteral("ordered out"));
    // The panel lost keyboard focus: it hides unless pinned.
    void resignKey(const QString& reason = QStringLiteral("it lost the focus"));
    bool canBecomeKey() const { return true; }
    // Gives the keyboard focus to `target` (a window of another application), else back to the
    // application that was in front before the panel took it, and stays on screen (pinned or
    // not) until it is made key again: answers can then be written there.
    void resignKeyWindowKeepingOnScreen(std::optional<platform::WindowID> target = std::nullopt);
    // The process that had the focus before the panel took it, and gets it back; 0 when unknown.
    qint64 previousFrontPid() const { return m_previousFrontPid; }
    // Takes the keyboard focus again. The panel stays on screen through losing the focus until
    // the desktop has given it back to the program.
    void makeKeyWindow();
    // Whether losing the keyboard focus now leaves the panel on screen, pinned or not: the
    // focus was handed to another application on purpose and has not come back yet.
    bool keepsOnScreen() const { return m_keepsOnScreen; }
    // Whether the panel, shown, still waits for the desktop to give it the focus.
    bool awaitsFocus() const { return m_awaitsFocus; }
    bool isKeyWindow() const { return isActiveWindow(); }
    bool canBecomeMain() const { return true; }

    // Places the panel from a frame in screen coordinates (origin bottom-left, y up).
    void setFrameInScreenCoordinates(const QRectF& frame);
    QRectF frameInScreenCoordinates() const;

    // How often, and for how long at most, the desktop is asked whether the focus is back
    // after makeKeyWindow.
    static constexpr int focusReturnPollMs = 20;
    static constexpr int focusReturnLimitMs = 10000;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void checkFocusReturned();
    bool isLateFocusOut() const;
    // Where the keyboard focus is now, for the log: Qt's focus window and the desktop's.
    QString describeFocus() const;
    // Whether the desktop's keyboard focus is in this panel's window now; none when the desktop
    // only tells that it is in the program, not in which of its windows.
    std::optional<bool> desktopFocusIsHere() const;
    // While the panel awaits the focus of its showing: ends the wait once the desktop has given
    // the panel the focus (see m_awaitsFocus).
    void checkFocusArrived();

    Binding<bool> m_isPresented;
    Binding<bool> m_isHovered;
    Binding<bool> m_isPinned;
    QPointer<QWidget> m_rootView;
    double m_cornerRadius;
    bool m_closing = false;
    // Set while the focus was handed back on purpose: losing it then does not hide the panel.
    bool m_keepsOnScreen = false;
    // After makeKeyWindow, until the desktop reports the focus back in the program (see there).
    QTimer m_focusReturn;
    QElapsedTimer m_focusReturnWait;
    // The desktop gave the focus back after makeKeyWindow and Qt has not reported an activation
    // since: a deactivation Qt reports now may be the hand-off's own, late.
    bool m_returnedUnseen = false;
    // The process that had the focus before the panel took it; 0 when unknown.
    qint64 m_previousFrontPid = 0;
    // Set from a show that asks for the focus until the window manager has given it to the
    // panel on screen. The panel keeps its native window while hidden, so a focus-out of its
    // previous showing (Qt believes one only a moment after it came) can reach it meanwhile:
    // that is not the user leaving the panel.
    // Qt reports its own activation request coming back to it as an activation, before the
    // window manager has given the window the focus: the wait ends only once the desktop says
    // the focus is here, asked this often, and for this long at most (a window manager that
    // refuses the focus leaves the panel as it was before).
    bool m_awaitsFocus = false;
    QTimer m_focusArrival;
    QElapsedTimer m_focusArrivalWait;
    // Since the panel was last shown, and why it is being hidden: a hide is logged with both,
    // so that a panel that went away on its own says what took it.
    QElapsedTimer m_shownAt;
    QString m_hideReason;
};
