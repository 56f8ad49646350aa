/*
 * A never-destroyed single centre that rebroadcasts each posted notification through its posted
 * signal.
 */
#include "core/NotificationCenter.h"

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::post(const QString& name, QObject* object)
{
    Q_EMIT posted(name, object);
}
