#include "data/DataTask.h"

#include "app/Log.h"

#include <QTimer>

DataTask& DataTask::shared()
{
    static DataTask* task = new DataTask;
    return *task;
}

void DataTask::start()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(m_intervalMs);
    connect(m_timer, &QTimer::timeout, this, &DataTask::performTask);
    m_timer->start();
    performTask();
}

bool DataTask::isStarted() const
{
    return m_timer && m_timer->isActive();
}

void DataTask::performTask()
{
    ++m_performCount;
    QLOG_DEBUG(QStringLiteral("Refreshing the remote lists"));
    Q_EMIT taskPerformed();
}
