/*
 * Moves a window by left-button drags on its background, through an event filter on the window
 * itself. A press either starts the window system's own move or records the grab offset. Later
 * moves follow that offset until release clears it.
 */
#include "windows/MovableByBackground.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

MovableByBackground* MovableByBackground::install(QWidget* window, Mover mover)
{
    return new MovableByBackground(window, mover);
}

MovableByBackground::MovableByBackground(QWidget* window, Mover mover)
    : QObject(window)
    , m_window(window)
    , m_mover(mover)
{
    window->installEventFilter(this);
}

bool MovableByBackground::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // Presses that reach the window itself are on its background: controls take theirs.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (m_mover == Mover::windowSystem) {
            // When the system move starts, no offset is recorded, so the later moves and the
            // release pass through.
            if (QWindow* handle = m_window->windowHandle(); handle && handle->startSystemMove())
                return true;
        }
        // Pointer at (500,300) and window at (400,250) keep offset (100,50), so a move to
        // (520,310) puts the window at (420,260).
        m_grabOffset = mouse->globalPosition().toPoint() - m_window->pos();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_grabOffset || !(mouse->buttons() & Qt::LeftButton))
            return false;
        m_window->move(mouse->globalPosition().toPoint() - *m_grabOffset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_grabOffset)
            return false;
        m_grabOffset.reset();
        return true;
    default:
        return false;
    }
}
