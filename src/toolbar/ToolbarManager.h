#pragma once

#include "accessibility/TextSelectionManager.h"
#include "llm/Command.h"
#include "llm/CommandChatSession.h"
#include "data/PromptTemplate.h"
#include "platform/EventMonitors.h"
#include "toolbar/PanelDelegate.h"
#include "toolbar/ToolbarError.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

#include "toolbar/PlainFloatingPanel.h"

// The floating toolbar's controller and state: shows the toolbar beside a fresh selection in
// another application, hides it again (empty selection, scroll wheel, pointer far away,
// finished replace, 5 s after an error), runs the replace-in-place actions and switches
// selection monitoring off and on. One shared instance; everything runs on the main thread.
//
// Hidden → Shown (tool row) → Loading (a replace runs) → Hidden on success, Error on failure;
// Error → Hidden after 5 s or at any earlier hide. Every state change is a notify signal.
class ToolbarManager : public QObject {
    Q_OBJECT
public:
    // Durations of the hide rules (tests shorten them).
    struct Timing {
        int distanceCheckIntervalMs = 100;
        int distanceHideDelayMs = 500;
        int errorHideDelayMs = 5000;
    };

    // The pointer this far (points) from the panel hides it.
    static constexpr double hideDistance = 120;
    // User-defaults key of the translate-and-replace language.
    static constexpr const char* targetLanguageKey = "selectedReplacingTargetLanguage";
    // The languages translate-and-replace and the tool row offer, in this order.
    static const QStringList& targetLanguages();

    static ToolbarManager& shared();
    // A manager of its own (tests); the program uses shared().
    explicit ToolbarManager(QObject* parent = nullptr);
    ~ToolbarManager() override;

    // The stored translate-and-replace language, read afresh; none means "English".
    std::optional<QString> targetLanguage() const;

    CommandChatSession& chat() { return *m_chat; }

    bool isVisible() const { return m_isVisible; }
    bool isPaused() const { return m_isPaused; }
    // Every assignment acts: true removes the global selection monitor; false asks for
    // accessibility trust (with the desktop's prompt) and installs a new one when trusted.
    void setIsPaused(bool paused);
    void pause() { setIsPaused(true); }
    void resume() { setIsPaused(false); }

    bool isShowToolView() const { return m_isShowToolView; }
    // The tool row reports whether it is on screen; false stops the distance check.
    void setIsShowToolView(bool shown);

    bool isLoading() const { return m_isLoading; }
    // False without an error hides the toolbar (a finished replace).
    void setIsLoading(bool loading);
    std::optional<QString> loadingText() const { return m_loadingText; }
    void setLoadingText(const std::optional<QString>& text);
    const std::optional<ToolbarError>& error() const { return m_error; }
    // An error hides the showing it belongs to 5 s later (the hide clears it).
    void setError(const std::optional<ToolbarError>& error);

    bool isHoveringOnToolbar() const { return m_isHoveringOnToolbar; }
    // While true the distance check never hides the toolbar.
    void setIsHoveringOnToolbar(bool hovering);

    // The toolbar panel, built on first use and kept.
    PlainFloatingPanel* toolbarWindow();
    PanelDelegate& panelDelegate() { return *m_panelDelegate; }
    // Whether the 0.1 s distance check is running.
    bool isDistanceCheckRunning() const { return m_hideOnDistanceTimer != nullptr; }
    // Whether the scroll-wheel monitor is installed.
    bool hasScrollMonitor() const { return m_observer.has_value(); }

    // Shows the toolbar beside the context's selection, or hides it. Nothing when the
    // toolbar already is in that state.
    void setVisible(bool visible, const std::optional<SelectedTextContext>& context);
    void handleSelectionChange(const std::optional<SelectedTextContext>& context);
    // One tick of the distance check: schedules a hide of this showing 0.5 s later when the
    // pointer is 120 points or more away from the window.
    void hideIfMouseFarAway(PlainFloatingPanel* window);
    // Moves the panel beside the context's selection (its size stays).
    void placeToolbar(PlainFloatingPanel* panel, const std::optional<SelectedTextContext>& context);

    // The replace-in-place actions; they run only while the toolbar is shown, and one at a time.
    void translateAndReplace();
    void proofreadAndReplace();
    // A command over the current selection's text with the template of that id; none
    // without selected text or without such a template (logged).
    CommandPtr createCommand(const QString& name, PromptTemplate::ID id) const;

    void setTimingForTesting(const Timing& timing) { m_timing = timing; }

Q_SIGNALS:
    void isVisibleChanged(bool visible);
    void isPausedChanged(bool paused);
    void isShowToolViewChanged(bool shown);
    void isLoadingChanged(bool loading);
    void loadingTextChanged();
    void errorChanged();
    void isHoveringOnToolbarChanged(bool hovering);
    // The toolbar's buttons ask for the launcher: its Home page, or a Result page running
    // `command`. The application connects them to the launcher panel.
    void showLauncherRequested();
    void openResultRequested(const CommandPtr& command);

private:
    // The selection a replace action was started for: the answer goes there and nowhere else.
    struct ReplaceTarget {
        quint64 id = 0;
        SelectedTextContext context;
        std::optional<platform::TextRange> range;
    };

    void observeSelection();
    void addScrollMonitor();
    void startHideOnDistanceTimer();
    void stopHideOnDistanceTimer();
    // Hides the toolbar `delayMs` from now, unless it has been hidden and shown again since.
    void scheduleHideOfThisShowing(int delayMs);
    void beforeToolbarOrderOut();
    void cancelLoading();
    void runReplace(const QString& name, PromptTemplate::ID id, const QString& loadingText, bool translate);
    void applyReplacement(const ReplaceTarget& target, const ChatResult<QString>& result);
    // Writes the answer into the target once the application has told that its selection is
    // still the target's, and tells `done` the failure when it could not (on a later turn of
    // the main loop when the application is asked); nothing when the action was given up
    // meanwhile.
    void writeBack(const ReplaceTarget& target, const QString& answer,
                   std::function<void(const std::optional<ToolbarError>& failure)> done);
    // Whether the focus is still on the target's element with the target's selection, as the
    // application tells in the background; `then` runs on the main thread, never when this
    // manager is gone.
    void checkStillSelected(const ReplaceTarget& target, std::function<void(bool stillSelected)> then);
    // The same once the application in front is known.
    void checkStillSelectedIn(const platform::Element& application, const ReplaceTarget& target,
                              std::function<void(bool stillSelected)> then);

    std::unique_ptr<CommandChatSession> m_chat;
    bool m_isVisible = false;
    bool m_isPaused = false;
    bool m_isShowToolView = false;
    bool m_isLoading = false;
    std::optional<QString> m_loadingText;
    std::optional<ToolbarError> m_error;
    bool m_isHoveringOnToolbar = false;
    QPointer<PlainFloatingPanel> m_toolbarWindow;
    std::shared_ptr<PanelDelegate> m_panelDelegate;
    QTimer* m_hideOnDistanceTimer = nullptr;
    std::optional<platform::MonitorToken> m_observer;
    std::optional<SelectedTextContext> m_lastContext; // for dropping repeated values
    bool m_hasLastContext = false;
    // Counts the showings, so a delayed hide can tell whether its showing is still on screen.
    quint64 m_showing = 0;
    quint64 m_nextReplaceId = 1;
    std::optional<ReplaceTarget> m_replace;
    Timing m_timing;
};
