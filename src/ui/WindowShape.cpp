/*
 * Keeps a window's mask in step with an outline callback: cleared while the desktop composites,
 * otherwise set to the outline's polygon, and recomputed when compositing starts or stops, on each
 * window resize and on an explicit update call.
 */
#include "ui/WindowShape.h"

#include "platform/Platform.h"

#include <QEvent>
#include <QRegion>
#include <QWidget>

WindowShape* WindowShape::install(QWidget* window, Outline outline)
{
    return new WindowShape(window, std::move(outline));
}

WindowShape::WindowShape(QWidget* window, Outline outline)
    : QObject(window)
    , m_window(window)
    , m_outline(std::move(outline))
{
    window->installEventFilter(this);
    connect(&platform::current().workspace(), &platform::Workspace::compositingChanged, this, &WindowShape::update);
    update();
}

void WindowShape::update()
{
    if (platform::current().workspace().isCompositing()) {
        m_window->clearMask();
        return;
    }
    const QRegion shape(m_outline().toFillPolygon().toPolygon());
    // Comparing first avoids resetting an unchanged mask on each resize or update.
    if (m_window->mask() != shape)
        m_window->setMask(shape);
}

bool WindowShape::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        update();
    return QObject::eventFilter(watched, event);
}
