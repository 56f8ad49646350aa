#pragma once

#include "platform/Workspace.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class FloatingPanel;

// Writes an answer into the window of the current selection, in place of the selection, while
// the launcher panel stays on screen: the panel hands the focus to that window (not to another
// window of its application, nor to the one the panel was opened over: a pinned panel stays up
// while the user selects elsewhere), the answer goes in, and the panel takes the focus again.
//
// Window managers move the focus in their own time. A paste posted before the focus has
// arrived goes to the panel, and one still on its way when the panel takes the focus back
// goes there too: the paste waits until the selection's window holds the keyboard focus,
// and the panel waits until the paste has been delivered. A text write through accessibility
// needs no focus; one the application does not take goes in by a paste instead. The waits
// are bounded, and run on a timer of the main loop, never in a nested one.
//
// An answer that cannot be put in (no window to put it in, a window that never gets the focus,
// an application that refuses the text) is never dropped silently: the panel says so.
class AnswerInsertion : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int pollIntervalMs = 10;
        // The focus not there by then: nothing is pasted (it would land in the wrong window).
        int focusTimeoutMs = 3000;
        // The paste not delivered by then: the panel takes the focus anyway.
        int deliveryTimeoutMs = 1000;
    };

    // Starts writing `answer` (none: only the focus goes back and forth) into the current
    // selection context, for the panel. Nothing when an insertion is still under way.
    static void start(FloatingPanel& panel, const std::optional<QString>& answer);
    // Whether an insertion is under way.
    static bool isRunning();
    // The title of the panel's notice of an answer that could not be put in.
    static QString failureTitle() { return QStringLiteral("Insert failed"); }
    static void setTimingForTesting(const Timing& timing);

private:
    // The paste goes to `targetWindow` once it holds the keyboard focus; where the desktop
    // cannot name windows, to the window of `targetPid` that gets it.
    AnswerInsertion(FloatingPanel& panel, std::optional<platform::WindowID> targetWindow, qint64 targetPid);
    void writeAnswer(const std::optional<QString>& answer);
    void pasteWhenFocused(const QString& text);
    // Calls `then` once `condition` holds, or with false once `timeoutMs` has passed.
    void waitUntil(std::function<bool()> condition, int timeoutMs, std::function<void(bool)> then);
    void poll();
    void finish();
    // Tells the user on the panel why the answer did not go in, then finishes.
    void fail(const QString& reason);

    QPointer<FloatingPanel> m_panel;
    std::optional<platform::WindowID> m_targetWindow;
    qint64 m_targetPid;
    QTimer m_timer;
    QElapsedTimer m_waited;
    int m_timeoutMs = 0;
    std::function<bool()> m_condition;
    std::function<void(bool)> m_then;
};
