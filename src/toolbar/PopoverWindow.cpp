#include "toolbar/PopoverWindow.h"

#include "platform/Platform.h"
#include "ui/AppTheme.h"
#include "ui/WindowShape.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

namespace {

// A pop-up belongs to the window of its anchor: it floats at that window's level, so a window
// manager that keeps the launcher above others does not stack the launcher's lists under it.
Qt::WindowFlags popoverFlags(const QWidget* anchor)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (anchor && (anchor->window()->windowFlags() & Qt::WindowStaysOnTopHint))
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

} // namespace

PopoverWindow::PopoverWindow(QWidget* anchor, Qt::Edge side, QWidget* content, QSize contentSize)
    : QWidget(nullptr, popoverFlags(anchor))
    , m_anchor(anchor)
    , m_side(side)
    , m_content(content)
    , m_contentSize(contentSize)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_content->setParent(this);
    qApp->installEventFilter(this);
    // Outside its box and arrow the window is see-through, which shows black without a
    // compositing manager: it is cut to its outline then.
    m_shape = WindowShape::install(this, [this] { return outline(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible())
            Q_EMIT dismissed();
    });
}

PopoverWindow::~PopoverWindow()
{
    qApp->removeEventFilter(this);
}

Qt::Edge PopoverWindow::arrowEdge() const
{
    switch (m_side) {
    case Qt::TopEdge:
        return Qt::BottomEdge;
    case Qt::BottomEdge:
        return Qt::TopEdge;
    case Qt::LeftEdge:
        return Qt::RightEdge;
    case Qt::RightEdge:
        return Qt::LeftEdge;
    }
    return Qt::TopEdge;
}

QRect PopoverWindow::contentRect() const
{
    QRect rect(QPoint(0, 0), m_contentSize);
    switch (arrowEdge()) {
    case Qt::TopEdge:
        rect.translate(0, arrowLength);
        break;
    case Qt::LeftEdge:
        rect.translate(arrowLength, 0);
        break;
    default:
        break;
    }
    return rect;
}

void PopoverWindow::present()
{
    const bool vertical = m_side == Qt::TopEdge || m_side == Qt::BottomEdge;
    const QSize size = m_contentSize + (vertical ? QSize(0, arrowLength) : QSize(arrowLength, 0));
    const QRect anchor = m_anchor ? QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()) : QRect();
    const QScreen* screen = m_anchor && m_anchor->screen() ? m_anchor->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 10000, 10000);

    QPoint origin;
    if (vertical) {
        // Above or below; the other side when this one has no room and the other has.
        if (m_side == Qt::TopEdge && anchor.top() - size.height() < available.top()
            && anchor.bottom() + size.height() <= available.bottom())
            m_side = Qt::BottomEdge;
        else if (m_side == Qt::BottomEdge && anchor.bottom() + size.height() > available.bottom()
                 && anchor.top() - size.height() >= available.top())
            m_side = Qt::TopEdge;
        const int x = qBound(available.left(), anchor.center().x() - size.width() / 2,
                             qMax(available.left(), available.right() + 1 - size.width()));
        const int y = m_side == Qt::TopEdge ? anchor.top() - size.height() : anchor.bottom() + 1;
        origin = {x, y};
        m_arrowOffset = anchor.center().x() - x;
    } else {
        const int x = m_side == Qt::RightEdge ? anchor.right() + 1 : anchor.left() - size.width();
        const int y = qBound(available.top(), anchor.center().y() - size.height() / 2,
                             qMax(available.top(), available.bottom() + 1 - size.height()));
        origin = {x, y};
        m_arrowOffset = anchor.center().y() - y;
    }
    const int along = vertical ? size.width() : size.height();
    m_arrowOffset = qBound(int(cornerRadius) + arrowWidth / 2, m_arrowOffset, along - int(cornerRadius) - arrowWidth / 2);
    setFixedSize(size);
    m_shape->update(); // the arrow may have moved along its edge
    m_content->setGeometry(contentRect());
    move(origin);
    show();
    raise();
    platform::current().application().orderAboveOwnWindows(windowHandle());
}

QWidget* PopoverWindow::owner() const
{
    return m_anchor ? m_anchor->window() : nullptr;
}

void PopoverWindow::showEvent(QShowEvent* event)
{
    // A pop-up, not a window to switch to.
    platform::current().application().keepOutOfTaskbar(windowHandle());
    // Transient for the window it belongs to (told before it is mapped): window managers keep
    // such a window above its owner, in the owner's layer, whatever the owner's stacking state.
    // Without it the pop-up is a window of its own, which one that keeps the launcher above
    // others stacks underneath it.
    if (QWidget* window = owner(); window && window->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(window->windowHandle());
    QWidget::showEvent(event);
}

QPainterPath PopoverWindow::outline() const
{
    const QRectF box = QRectF(contentRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, cornerRadius, cornerRadius);
    QPolygonF arrow;
    const qreal half = arrowWidth / 2.0;
    const qreal o = m_arrowOffset;
    switch (arrowEdge()) {
    case Qt::BottomEdge:
        arrow << QPointF(o - half, box.bottom() - 1) << QPointF(o, box.bottom() + arrowLength) << QPointF(o + half, box.bottom() - 1);
        break;
    case Qt::TopEdge:
        arrow << QPointF(o - half, box.top() + 1) << QPointF(o, box.top() - arrowLength) << QPointF(o + half, box.top() + 1);
        break;
    case Qt::LeftEdge:
        arrow << QPointF(box.left() + 1, o - half) << QPointF(box.left() - arrowLength, o) << QPointF(box.left() + 1, o + half);
        break;
    case Qt::RightEdge:
        arrow << QPointF(box.right() - 1, o - half) << QPointF(box.right() + arrowLength, o) << QPointF(box.right() - 1, o + half);
        break;
    }
    QPainterPath tip;
    tip.addPolygon(arrow);
    tip.closeSubpath();
    return path.united(tip);
}

void PopoverWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Colors& colors = AppTheme::shared().selected().colors();
    painter.setPen(QPen(colors.borderSearchBar(), 1));
    painter.setBrush(colors.bg());
    painter.drawPath(outline());
}

bool PopoverWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The anchor hidden, alone or with its window (the launcher ordered out, its page covered,
    // the toolbar gone): the pop-up goes with it rather than stay on screen on its own.
    // Told at the next turn: a window being destroyed hides its children too, and the owners
    // of the pop-up must not hear of it from inside their own destruction (this pop-up is gone
    // with them by then, and so is the call).
    if (event->type() == QEvent::Hide && watched == m_anchor && isVisible()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible() && (!m_anchor || !m_anchor->isVisible()))
                    Q_EMIT dismissed();
            },
            Qt::QueuedConnection);
    }
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && isVisible()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Presses inside the box, or on the anchor that opened it, keep it open.
        const bool inside = widget->window() == this;
        const bool onAnchor = m_anchor && (widget == m_anchor || m_anchor->isAncestorOf(widget));
        if (!inside && !onAnchor)
            Q_EMIT dismissed();
    }
    return QWidget::eventFilter(watched, event);
}
