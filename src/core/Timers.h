#pragma once

#include <QPointer>
#include <QTimer>

// A repeating timer is stopped and dropped before its replacement starts, so a schedule that
// is set up again never runs twice. Puts a new timer owned by `owner`, firing every
// `intervalMs`, into `slot` and returns it (not started yet).
inline QTimer* replaceTimer(QPointer<QTimer>& slot, QObject* owner, int intervalMs)
{
    if (slot) {
        slot->stop();
        slot->deleteLater();
    }
    slot = new QTimer(owner);
    slot->setInterval(intervalMs);
    return slot;
}
