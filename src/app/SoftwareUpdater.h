#pragma once

#include <QObject>

// Checks the update feed and tells the user about a newer version.
class SoftwareUpdater : public QObject {
    Q_OBJECT
public:
    static SoftwareUpdater& shared();

    // A quiet check: the user hears only of a newer version.
    void checkForUpdatesInBackground();
    int backgroundCheckCount() const { return m_backgroundCheckCount; }

Q_SIGNALS:
    void backgroundCheckStarted();

private:
    SoftwareUpdater() = default;
    int m_backgroundCheckCount = 0;
};
