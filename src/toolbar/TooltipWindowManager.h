#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "toolbar/PlainFloatingPanel.h"

// The toolbar buttons' tooltip: one never-focused window beside the pointer, made at the
// first request and reused. Callers order `window()` out when the pointer leaves.
class TooltipWindowManager : public QObject {
    Q_OBJECT
public:
    // The height counted for a window whose content has not been laid out yet.
    static constexpr double initialHeight = 17;

    static TooltipWindowManager& shared();

    const QString& tooltip() const { return m_tooltip; }
    // None until the first show.
    PlainFloatingPanel* window() const { return m_window; }

    // Shows `text` with the window's top-left corner 10 points right of and 14 points below
    // the pointer. Not kept inside the screen.
    void show(const QString& text);
    // A window the program orders front (the launcher) must never end up under a tooltip: the
    // tooltip leaves the screen, and the requests still waiting for their delay are dropped.
    void dismiss();

Q_SIGNALS:
    void tooltipChanged();
    // The buttons drop their waiting requests.
    void dismissed();

private:
    TooltipWindowManager() = default;
    QString m_tooltip;
    QPointer<PlainFloatingPanel> m_window;
};
