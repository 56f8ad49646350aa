#include "accessibility/AccessibilityPermissionMonitor.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QThread>

AccessibilityPermissionMonitor::AccessibilityPermissionMonitor(QObject* parent, std::chrono::milliseconds pollInterval)
    : QObject(parent), m_isPermissionGranted(platform::current().accessibility().isProcessTrusted(false))
{
    // The desktop announces a change as soon as it hears of it (the first answer at start, the
    // user's switch): the view shows it then, without waiting for the next poll.
    connect(&platform::current().accessibility(), &platform::Accessibility::trustChanged, this,
            &AccessibilityPermissionMonitor::checkPermission);
    m_timer.setInterval(pollInterval);
    // The timer belongs to the monitor: it stops when the monitor goes away.
    connect(&m_timer, &QTimer::timeout, this, &AccessibilityPermissionMonitor::checkPermission);
    m_timer.start();
}

AccessibilityPermissionMonitor::~AccessibilityPermissionMonitor()
{
    m_timer.stop();
}

void AccessibilityPermissionMonitor::checkPermission()
{
    const bool granted = platform::current().accessibility().isProcessTrusted(false);
    if (granted == m_isPermissionGranted)
        return;
    const auto publish = [this, granted] {
        m_isPermissionGranted = granted;
        Q_EMIT isPermissionGrantedChanged(granted);
    };
    if (QThread::currentThread() == thread())
        publish();
    else
        QMetaObject::invokeMethod(this, publish, Qt::QueuedConnection);
}
