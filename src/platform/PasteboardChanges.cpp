/*
 * Emits changed at once on the object's own thread; from any other thread, it queues the emission
 * onto that thread's event loop.
 */
#include "platform/PasteboardChanges.h"

#include <QThread>

namespace platform {

void PasteboardChanges::notify()
{
    if (QThread::currentThread() == thread()) {
        Q_EMIT changed();
        return;
    }
    QMetaObject::invokeMethod(this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
}

} // namespace platform
