/*
 * Runs the backend lists' refresh: start() performs one run at once, then arms a precise repeating
 * timer that calls performTask again. Each run fires the models' update on its own and chains the
 * menus' update behind a successful templates update, reporting the end of that chain through
 * runFinished.
 */
#include "data/DataTask.h"

#include "core/Log.h"
#include "core/Timers.h"
#include "data/LauncherMenus.h"
#include "data/AIModels.h"
#include "data/PromptTemplates.h"

#include <QTimer>

DataTask& DataTask::shared()
{
    static DataTask* task = new DataTask;
    return *task;
}

void DataTask::start()
{
    performTask();
    replaceTimer(m_timer, this, m_intervalMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &DataTask::performTask);
    m_timer->start();
}

bool DataTask::isStarted() const
{
    return m_timer && m_timer->isActive();
}

void DataTask::performTask()
{
    ++m_performCount;
    // The models' outcome only shows in the list's own log line.
    AIModels::shared().updateFromRemote();

    QPointer<DataTask> self(this);
    // Holds a guarded pointer, so a callback arriving after the task is gone still logs its
    // outcome but emits nothing.
    auto finish = [self, function = __func__](bool succeeded) {
        if (succeeded)
            QLOG_AT_IN(::Log::Level::info, function, QStringLiteral("DataTask update succeeded"));
        else
            QLOG_AT_IN(::Log::Level::error, function, QStringLiteral("DataTask update failed"));
        if (self)
            Q_EMIT self->runFinished(succeeded);
    };
    PromptTemplates::shared().updateFromRemote([finish](const std::optional<APIError>& templatesError) {
        if (templatesError) {
            // A templates failure ends the run here and the menus are not asked for at all.
            finish(false);
            return;
        }
        // Only now: the menus attach the templates that were just saved and reloaded.
        LauncherMenus::shared().updateFromRemote(
            [finish](const std::optional<APIError>& menusError) { finish(!menusError); });
    });
    Q_EMIT taskPerformed();
}
