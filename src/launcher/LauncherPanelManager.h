#pragma once

#include <QObject>

// Shows the launcher panel.
class LauncherPanelManager : public QObject {
    Q_OBJECT
public:
    static LauncherPanelManager& shared();

    // Shows the launcher and makes it key.
    void show();
    int showCount() const { return m_showCount; }

Q_SIGNALS:
    void shown();

private:
    LauncherPanelManager() = default;
    int m_showCount = 0;
};
