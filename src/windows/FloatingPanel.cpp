#include "windows/FloatingPanel.h"

#include "core/IdleMemory.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "ui/WindowShape.h"
#include "windows/MovableByBackground.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

FloatingPanel::FloatingPanel(const std::function<QWidget*(FloatingPanel*)>& content, Options options)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_isPresented(options.isPresented.value_or(Binding<bool>::constant(true)))
    , m_isHovered(options.isHovered.value_or(Binding<bool>::constant(true)))
    , m_isPinned(options.isPinned.value_or(Binding<bool>::constant(false)))
    , m_cornerRadius(options.cornerRadius)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content) {
        m_rootView = content(this);
        if (m_rootView) {
            layout->addWidget(m_rootView);
            resize(m_rootView->sizeHint());
        }
    }
    // Moved by the program, not the window manager: the manager's move grabs the pointer and
    // keyboard, the panel stops being the active window for it and would hide, in the middle
    // of a drag or at a mere click on its background.
    MovableByBackground::install(this, MovableByBackground::Mover::window);
    // The window is see-through outside its rounded corners; without a compositing manager
    // that would show black, so the window itself is cut to them then.
    WindowShape::install(this, [this] {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        return outline;
    });
    m_focusReturn.setInterval(focusReturnPollMs);
    connect(&m_focusReturn, &QTimer::timeout, this, &FloatingPanel::checkFocusReturned);
    m_focusArrival.setInterval(focusReturnPollMs);
    connect(&m_focusArrival, &QTimer::timeout, this, &FloatingPanel::checkFocusArrived);
}

FloatingPanel::~FloatingPanel() = default;

void FloatingPanel::setIsHovered(bool hovered)
{
    m_isHovered.setValue(hovered);
}

void FloatingPanel::makeKeyAndOrderFront()
{
    const bool showing = !isVisible();
    if (showing)
        m_shownAt.start();
    if (!isActiveWindow()) {
        // Only the process is kept, to give the focus back: its name and icon are not needed.
        const std::optional<pid_t> front = platform::current().workspace().frontmostProcessIdentifier();
        if (front && *front != QCoreApplication::applicationPid())
            m_previousFrontPid = *front;
    }
    show();
    raise();
    platform::current().application().orderAboveOwnWindows(windowHandle());
    activateWindow();
    // Shown again soon after it was hidden, the panel is still Qt's focus window (Qt waits a
    // moment before it believes a focus-out), though it is no longer the active widget: the
    // desktop's focus-in that follows then changes nothing for Qt, and the search field would
    // never type. Qt already holds the focus on this window, so the widget side is told so.
    if (QGuiApplication::focusWindow() == windowHandle() && QApplication::activeWindow() != this)
        QApplication::setActiveWindow(this);
    // Qt's own request may carry a time older than the hot key that called the panel up, and
    // the window manager would then keep the focus where it was.
    platform::current().application().activateWindow(windowHandle());
    // Only an activation from the window manager after this counts as the panel's focus: Qt's own
    // above may be delivered at once.
    if (showing)
        m_awaitsFocus = true;
    m_isPresented.setValue(true);
}

void FloatingPanel::orderFront()
{
    if (!isVisible())
        m_shownAt.start();
    show();
    raise();
    platform::current().application().orderAboveOwnWindows(windowHandle());
    m_isPresented.setValue(true);
}

void FloatingPanel::orderOut(const QString& reason)
{
    if (isVisible())
        m_hideReason = reason;
    m_keepsOnScreen = false;
    m_returnedUnseen = false;
    m_focusReturn.stop();
    hide();
    m_isPresented.setValue(false);
}

void FloatingPanel::resignKey(const QString& reason)
{
    if (!m_isPinned.value())
        orderOut(reason);
}

std::optional<bool> FloatingPanel::desktopFocusIsHere() const
{
    return platform::current().workspace().keyboardFocusIsIn(platform::WindowID(winId()));
}

void FloatingPanel::checkFocusArrived()
{
    if (!m_awaitsFocus || !isVisible()) {
        m_focusArrival.stop();
        return;
    }
    if (desktopFocusIsHere() != false || m_focusArrivalWait.elapsed() >= focusReturnLimitMs) {
        m_awaitsFocus = false;
        m_focusArrival.stop();
    }
}

QString FloatingPanel::describeFocus() const
{
    const QWindow* focus = QGuiApplication::focusWindow();
    const QString qtFocus = !focus                      ? QStringLiteral("no window of the program")
        : focus == windowHandle()                       ? QStringLiteral("this panel")
                                                        : QStringLiteral("\"%1\"").arg(focus->title());
    platform::Workspace& workspace = platform::current().workspace();
    const std::optional<pid_t> pid = workspace.keyboardFocusProcessIdentifier();
    const std::optional<platform::WindowID> window = workspace.keyboardFocusWindow();
    const QString desktopFocus = !pid ? QStringLiteral("no process")
        : *pid == QCoreApplication::applicationPid() ? QStringLiteral("the program")
                                                     : QStringLiteral("process %1").arg(*pid);
    return QStringLiteral("Qt's focus window is %1; the desktop's keyboard focus is in %2 (window %3)")
        .arg(qtFocus, desktopFocus, window ? QString::number(*window) : QStringLiteral("none"));
}

void FloatingPanel::resignKeyWindowKeepingOnScreen(std::optional<platform::WindowID> target)
{
    m_keepsOnScreen = true;
    m_returnedUnseen = false;
    m_focusReturn.stop();
    if (target && platform::current().workspace().activateWindow(*target))
        return;
    if (m_previousFrontPid > 0)
        platform::current().workspace().activateApplication(pid_t(m_previousFrontPid));
}

void FloatingPanel::makeKeyWindow()
{
    raise();
    platform::current().application().orderAboveOwnWindows(windowHandle());
    activateWindow();
    // Taken back after a paste: the application's user time is the pasted key stroke's, newer
    // than any Qt knows of, and the window manager would keep the focus there.
    platform::current().application().activateWindow(windowHandle());
    // Qt may never report this return: a focus-out it reads less than a moment before the
    // focus-in (it waits that long before it believes one) is no change to it, and neither is
    // the focus-in then. That is the rule when the hand-off is quick, or when the program was
    // busy while both came. The panel would then go on ignoring the user's next leaving it,
    // and stay on screen, unpinned, over the application the user went back to. The desktop
    // itself says when the focus is back.
    if (m_keepsOnScreen) {
        m_focusReturnWait.start();
        m_focusReturn.start();
        checkFocusReturned();
    }
}

void FloatingPanel::checkFocusReturned()
{
    if (!m_keepsOnScreen) {
        m_focusReturn.stop();
        return;
    }
    if (platform::current().workspace().keyboardFocusProcessIdentifier()
        == std::optional<pid_t>(pid_t(QCoreApplication::applicationPid()))) {
        m_keepsOnScreen = false;
        m_focusReturn.stop();
        m_returnedUnseen = true;
        return;
    }
    // A desktop that refuses the focus leaves the panel kept, as it is, until it is next made
    // key: its next activation ends the keep.
    if (m_focusReturnWait.elapsed() >= focusReturnLimitMs)
        m_focusReturn.stop();
}

bool FloatingPanel::isLateFocusOut() const
{
    // The focus came back without a word from Qt, and now the panel is told it lost it while
    // the desktop has the focus in the program and Qt names no other window of the program as
    // focused: the focus-out of the hand-off, which Qt waited to believe, came just before a
    // focus-in it has not read yet.
    if (!m_returnedUnseen)
        return false;
    const QWindow* focus = QGuiApplication::focusWindow();
    return (!focus || focus == windowHandle())
        && platform::current().workspace().keyboardFocusProcessIdentifier()
        == std::optional<pid_t>(pid_t(QCoreApplication::applicationPid()));
}

void FloatingPanel::setFrameInScreenCoordinates(const QRectF& frame)
{
    const QRect rect = platform::current().screens().coordinateSpace().qtFromScreen(frame).toRect();
    setGeometry(rect);
}

QRectF FloatingPanel::frameInScreenCoordinates() const
{
    return platform::current().screens().coordinateSpace().screenFromQt(QRectF(geometry()));
}

bool FloatingPanel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // A panel, not a window to switch to.
        platform::current().application().keepOutOfTaskbar(windowHandle());
        break;
    case QEvent::WindowDeactivate:
        if (!isVisible())
            break;
        // Qt reports the program inactive a moment after any window of it lost the focus unless
        // it has read a focus-in by then: the tray menu's as its grab ends, with the window manager
        // giving this panel the focus later than that on a busy machine. That focus-in then comes
        // as a new activation. The desktop's focus in this very window is no loss of it.
        if (m_keepsOnScreen || m_awaitsFocus || isLateFocusOut() || desktopFocusIsHere() == true) {
            QLOG_DEBUG(QStringLiteral("The panel \"%1\" stays through Qt's report of a loss of the focus: %2 (%3)")
                           .arg(windowTitle(),
                                m_keepsOnScreen ? QStringLiteral("the focus was handed away on purpose")
                                    : m_awaitsFocus ? QStringLiteral("it still awaits the focus of its showing")
                                                    : QStringLiteral("the desktop's focus is in it"),
                                describeFocus()));
            break;
        }
        resignKey(QStringLiteral("it lost the focus (%1)").arg(describeFocus()));
        break;
    case QEvent::WindowActivate:
        m_keepsOnScreen = false;
        m_returnedUnseen = false;
        m_focusReturn.stop();
        if (m_awaitsFocus && windowHandle() && windowHandle()->isExposed()) {
            m_focusArrivalWait.start();
            m_focusArrival.start();
            checkFocusArrived();
        }
        break;
    case QEvent::Close:
        m_closing = true;
        break;
    case QEvent::Hide:
        m_focusArrival.stop();
        if (!event->spontaneous()) {
            QLOG_DEBUG(QStringLiteral("Hiding the panel \"%1\" %2 ms after it was shown: %3")
                           .arg(windowTitle())
                           .arg(m_shownAt.isValid() ? m_shownAt.elapsed() : -1)
                           .arg(m_hideReason.isEmpty() ? QStringLiteral("hidden by another part of the program")
                                                       : m_hideReason));
            m_hideReason.clear();
        }
        m_awaitsFocus = false;
        // The native window and its buffer stay through quick re-opens (the hot key pressed
        // again soon only maps the window again) and go once the program has been idle a while.
        if (!event->spontaneous())
            idlememory::noteWindowHidden(this, [this] { destroy(); });
        // Closing (rather than ordering out) also reports the panel as gone, once it is
        // hidden, so observers see it in its new state.
        if (m_closing) {
            m_closing = false;
            QWidget::event(event);
            m_isPresented.setValue(false);
            return true;
        }
        break;
    case QEvent::Enter:
    case QEvent::HoverEnter:
        setIsHovered(true);
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        setIsHovered(false);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void FloatingPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The content is clipped to the rounded corners, like a layer masking to its bounds.
    if (!m_rootView)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size())), m_cornerRadius, m_cornerRadius);
    m_rootView->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void FloatingPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, palette().window());
}
