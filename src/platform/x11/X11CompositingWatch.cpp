/*
 * Watches for a compositing manager on the default screen through a private X connection. create
 * opens the connection and checks for XFixes, and the constructor subscribes to owner changes of
 * the screen's _NET_WM_CM_Sn selection and then reads the current owner. readEvents drains queued
 * events whenever the socket becomes readable. m_compositing holds the latest state, and changed
 * fires only when a drained batch leaves it different.
 */
#include "platform/x11/X11CompositingWatch.h"

#include "platform/x11/XConnection.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace platform::x11 {

std::unique_ptr<X11CompositingWatch> X11CompositingWatch::create()
{
    QString error;
    std::unique_ptr<XConnection> connection = XConnection::open(&error);
    if (!connection)
        return nullptr;
    int eventBase = 0, errorBase = 0;
    // The event base returned here offsets XFixes event codes; readEvents needs it to recognise
    // selection notifications.
    if (!XFixesQueryExtension(connection->display(), &eventBase, &errorBase))
        return nullptr;
    return std::unique_ptr<X11CompositingWatch>(new X11CompositingWatch(std::move(connection), eventBase));
}

X11CompositingWatch::X11CompositingWatch(std::unique_ptr<XConnection> connection, int fixesEventBase)
    : m_connection(std::move(connection))
    , m_fixesEventBase(fixesEventBase)
{
    Display* display = m_connection->display();
    // For screen 0 this gives "_NET_WM_CM_S0".
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    m_selection = m_connection->atom(name.constData());
    // Asked for the changes first, then for the owner: a manager starting in between is seen.
    XFixesSelectSelectionInput(display, m_connection->root(), m_selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                   | XFixesSelectionClientCloseNotifyMask);
    m_compositing = XGetSelectionOwner(display, m_selection) != None;
    XFlush(display);
    m_notifier = new QSocketNotifier(m_connection->fd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11CompositingWatch::readEvents);
}

X11CompositingWatch::~X11CompositingWatch() = default;

void X11CompositingWatch::readEvents()
{
    Display* display = m_connection->display();
    const bool before = m_compositing;
    // XPending also reads whatever the socket holds, so events Xlib has already buffered are
    // handled now rather than waiting for more socket activity.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != m_fixesEventBase + XFixesSelectionNotify)
            continue;
        const auto* notify = reinterpret_cast<const XFixesSelectionNotifyEvent*>(&event);
        if (notify->selection != m_selection)
            continue;
        // A destroyed owner window or a closed owner client counts as stopped; only a set-owner
        // event naming an owner counts as running.
        m_compositing = notify->subtype == XFixesSetSelectionOwnerNotify && notify->owner != None;
    }
    // The state is compared with its value before the batch, so an off-then-on burst within one
    // batch produces no call.
    if (m_compositing != before && changed)
        changed(m_compositing);
}

} // namespace platform::x11
