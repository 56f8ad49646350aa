/*
 * Runs optional callbacks when one window is activated or gets a close event, by filtering that
 * window's events as its child.
 */
#include "windows/WindowDelegate.h"

#include <QEvent>

WindowDelegate::WindowDelegate(QWidget* window, std::function<void()> becomeKey, std::function<void()> beforeClose)
    : QObject(window)
    , m_window(window)
    , m_becomeKey(std::move(becomeKey))
    , m_beforeClose(std::move(beforeClose))
{
    if (window)
        window->installEventFilter(this);
}

bool WindowDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::WindowActivate && m_becomeKey)
            m_becomeKey();
        else if (event->type() == QEvent::Close && m_beforeClose)
            m_beforeClose();
    }
    // Never consumes the event: the base returns false, so the window still handles it.
    return QObject::eventFilter(watched, event);
}
