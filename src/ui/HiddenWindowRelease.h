#pragma once

#include "core/IdleMemory.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// A hidden top-level window still holds its native window and its window buffer (four bytes a
// pixel) for as long as the program runs, though a tray program's panels are hidden nearly all
// the time. A panel that gives them back as soon as it is hidden calls this from its hide event
// with its own QWidget::destroy (protected, hence the function): once the window is still hidden
// at the next turn of the event loop, both are released; the next show builds them anew. A window
// shown again before then keeps them. (Panels shown again often keep them for a while instead:
// see core/IdleMemory.h.)
inline void releaseWindowWhenHidden(QWidget* window, std::function<void()> destroy)
{
    if (!window || !window->isWindow())
        return;
    QMetaObject::invokeMethod(
        window,
        [guard = QPointer<QWidget>(window), destroy = std::move(destroy)] {
            if (guard && !guard->isVisible() && guard->testAttribute(Qt::WA_WState_Created)) {
                destroy();
                idlememory::noteWindowHidden(guard);
            }
        },
        Qt::QueuedConnection);
}
