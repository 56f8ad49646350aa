#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// Whether the program may use the accessibility service, kept fresh by polling without
// ever showing the system's permission prompt, so a view can show the state live while
// the user changes it in the system settings. One per owning view. Neither the poll nor the
// creation waits for the desktop: they read what it last said, and a change it announces is
// published at once.
class AccessibilityPermissionMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultPollInterval{1000};

    explicit AccessibilityPermissionMonitor(QObject* parent = nullptr,
                                            std::chrono::milliseconds pollInterval = defaultPollInterval);
    ~AccessibilityPermissionMonitor() override;

    bool isPermissionGranted() const { return m_isPermissionGranted; }
    // Asks again; publishes only a change.
    void checkPermission();

    const QTimer& timer() const { return m_timer; }

Q_SIGNALS:
    void isPermissionGrantedChanged(bool granted);

private:
    bool m_isPermissionGranted = false;
    QTimer m_timer;
};
