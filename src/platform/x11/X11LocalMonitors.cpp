// The program's own input, seen through Qt before its windows get it. Kept apart from the
// X headers, whose macros (KeyPress, ButtonPress ...) collide with Qt's event names.
#include "platform/x11/X11Input.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

namespace platform::x11 {

std::optional<quint16> X11Input::keyCodeOf(const QKeyEvent& event) const
{
    // Qt's native scan code of a key event is its X key code.
    const quint16 virtualKey = m_keyMap.virtualKey(event.nativeScanCode());
    if (virtualKey == unknownKeyCode)
        return std::nullopt;
    return virtualKey;
}

bool X11Input::eventFilter(QObject* watched, QEvent* qtEvent)
{
    // Each input event reaches the window first; widgets see it again afterwards. Key events
    // come to the window from the input method's context, which sends them on as ordinary
    // (not spontaneous) events.
    const bool keyEvent = qtEvent->type() == QEvent::KeyPress || qtEvent->type() == QEvent::KeyRelease;
    if (!watched->isWindowType() || !(qtEvent->spontaneous() || keyEvent))
        return QObject::eventFilter(watched, qtEvent);
    if (qtEvent->type() == QEvent::MouseButtonPress || qtEvent->type() == QEvent::MouseButtonDblClick
        || qtEvent->type() == QEvent::Wheel)
        noteOwnPointerEvent(static_cast<QInputEvent*>(qtEvent)->timestamp());
    bool anyLocal = false;
    for (const Monitor& monitor : std::as_const(m_monitors))
        anyLocal = anyLocal || monitor.isLocal;
    if (!anyLocal)
        return QObject::eventFilter(watched, qtEvent);

    std::optional<Event> event;
    const QPointF pointer = pointerLocation ? pointerLocation() : QPointF();
    switch (qtEvent->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(qtEvent);
        const quint16 virtualKey = keyCodeOf(*key).value_or(unknownKeyCode);
        const ModifierFlags bit = m_keyMap.modifierOf(key->nativeScanCode());
        if (bit) {
            event = makeFlagsChangedEvent(modifier::fromQt(key->modifiers()), key->timestamp() / 1000.0, virtualKey);
        } else {
            event = makeKeyEvent(qtEvent->type() == QEvent::KeyPress ? EventType::keyDown : EventType::keyUp,
                                 virtualKey, modifier::fromQt(key->modifiers()), key->timestamp() / 1000.0);
            if (!key->text().isEmpty() && key->text().front().isPrint())
                event->characters = key->text();
            event->isARepeat = key->isAutoRepeat();
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(qtEvent);
        const bool press = qtEvent->type() != QEvent::MouseButtonRelease && qtEvent->type() != QEvent::MouseMove;
        EventType type = EventType::mouseMoved;
        if (qtEvent->type() == QEvent::MouseMove) {
            type = (mouse->buttons() & Qt::LeftButton)    ? EventType::leftMouseDragged
                : (mouse->buttons() & Qt::RightButton)    ? EventType::rightMouseDragged
                : (mouse->buttons() != Qt::NoButton)      ? EventType::otherMouseDragged
                                                          : EventType::mouseMoved;
        } else if (mouse->button() == Qt::LeftButton) {
            type = press ? EventType::leftMouseDown : EventType::leftMouseUp;
        } else if (mouse->button() == Qt::RightButton) {
            type = press ? EventType::rightMouseDown : EventType::rightMouseUp;
        } else {
            type = press ? EventType::otherMouseDown : EventType::otherMouseUp;
        }
        event = makeMouseEvent(type, pointer, mouse->timestamp() / 1000.0,
                               qtEvent->type() == QEvent::MouseButtonDblClick ? 2 : 1);
        event->modifierFlags = modifier::fromQt(mouse->modifiers());
        break;
    }
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(qtEvent);
        event = makeScrollEvent(pointer, wheel->angleDelta().x() / 120.0, wheel->angleDelta().y() / 120.0,
                                wheel->timestamp() / 1000.0);
        break;
    }
    default:
        break;
    }
    if (!event)
        return QObject::eventFilter(watched, qtEvent);

    const QList<Monitor> monitors = m_monitors;
    for (const Monitor& monitor : monitors) {
        if (!monitor.isLocal || !maskMatches(monitor.mask, event->type))
            continue;
        const bool installed = std::any_of(m_monitors.cbegin(), m_monitors.cend(),
                                           [&monitor](const Monitor& m) { return m.id == monitor.id; });
        if (!installed || !*monitor.local)
            continue;
        // The window gets Qt's own event; a monitor can hold it back but not rewrite it.
        event = (*monitor.local)(*event);
        if (!event)
            return true;
    }
    return QObject::eventFilter(watched, qtEvent);
}

} // namespace platform::x11
