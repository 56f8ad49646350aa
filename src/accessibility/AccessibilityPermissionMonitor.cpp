#include "accessibility/AccessibilityPermissionMonitor.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QThread>

AccessibilityPermissionMonitor::AccessibilityPermissionMonitor(QObject* parent, std::chrono::milliseconds pollInterval)
    : QObject(parent), m_isPermissionGranted(platform::current().accessibility().isProcessTrusted(false))
{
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
