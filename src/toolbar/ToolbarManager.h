#pragma once

#include <QObject>

// The floating toolbar's manager (process-wide).
class ToolbarManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPaused READ isPaused WRITE setIsPaused NOTIFY isPausedChanged)
public:
    static ToolbarManager& shared();

    bool isPaused() const { return m_isPaused; }
    // Every assignment notifies observers, then acts: true removes the global selection
    // monitor; false asks for accessibility trust (with prompt) and installs a new one.
    void setIsPaused(bool paused);

Q_SIGNALS:
    void isPausedChanged(bool paused);

private:
    ToolbarManager();
    bool m_isPaused = false;
};
