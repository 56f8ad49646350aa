#pragma once

#include "launcher/LauncherNavigationView.h"
#include "launcher/NavigationStateManager.h"
#include "llm/Command.h"
#include "platform/Screens.h"
#include "windows/FloatingPanel.h"

#include <QObject>
#include <QPointer>
#include <optional>

// Owns the launcher's window: one 600 × 600 floating panel holding the launcher's page
// stack. The panel is built on the first show and kept for the life of the process; it is
// centred on the screen under the pointer, and stays where the user moved it until the
// pointer is on another screen. Main thread only.
class LauncherPanelManager : public QObject {
    Q_OBJECT
public:
    static constexpr int panelSize = 600;

    static LauncherPanelManager& shared();

    // Whether the panel is on screen; follows every showing and hiding of the panel.
    virtual bool isPresent() const { return m_isPresent; }
    // The launcher panel; null until the first show.
    FloatingPanel* floatingPanel() const { return m_floatingPanel; }
    // The navigation view inside the panel; null until the panel is built.
    LauncherNavigationView* view() const { return m_view; }
    NavigationStateManager& naviState() { return m_naviState; }
    // The screen the panel was last centred on.
    const std::optional<platform::Screen>& screen() const { return m_screen; }

    // Set by a caller that hides the panel only for a moment and wants the same page back;
    // the navigation resets it when the panel has gone.
    bool keepsCurrentPage() const { return m_keepsCurrentPage; }
    void setKeepsCurrentPage(bool keeps) { m_keepsCurrentPage = keeps; }

    // Builds the panel if needed, centres it (see above), makes it key and brings it front.
    virtual void show();
    // Builds the panel ahead of its first show, hidden (no native window nor window buffer is
    // made), so that the first press of the hot key only has to show it. The first show still
    // centres it on the screen under the pointer of that moment.
    void prepare();
    // Shows the launcher unless it is already the key window, then pushes a Result page
    // for `command` (replacing a Result page on top).
    virtual void open(const CommandPtr& command);

    // Where a 600-point panel is centred on `screen` (screen coordinates, y up).
    static QPointF centredOrigin(const platform::Screen& screen);

    // Drops the panel and the page stack (tests).
    void resetForTesting();

Q_SIGNALS:
    void isPresentChanged();
    // show() ran.
    void shown();

protected:
    LauncherPanelManager();
    virtual FloatingPanel* createPanel();

private:
    void setIsPresent(bool present);
    std::optional<platform::Screen> screenUnderMouse() const;
    void moveToCentre(const platform::Screen& screen);
    // Moves the panel the least that puts it whole on a screen, when it is not: on the screen
    // that holds its centre, else the one it was last centred on, else the one under the pointer.
    void keepWholeOnScreen();

    bool m_isPresent = false;
    QPointer<FloatingPanel> m_floatingPanel;
    std::optional<platform::Screen> m_screen;
    QPointer<LauncherNavigationView> m_view;
    NavigationStateManager m_naviState;
    bool m_keepsCurrentPage = false;
    // Whether the panel was placed at a first show (a prepared panel has not been).
    bool m_placed = false;
};
