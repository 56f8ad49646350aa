#include "toolbar/PlainFloatingPanel.h"

#include "core/IdleMemory.h"
#include "platform/Platform.h"
#include "ui/HiddenWindowRelease.h"

#include <QLayout>
#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>

PlainFloatingPanel::PlainFloatingPanel(const QRectF& contentRect)
    // A tool window (no taskbar entry, no title bar) that is never focused and stays above
    // the windows it floats over. On X11 the window manager is bypassed as for tooltips: it
    // would otherwise place a shown-again panel by its own rules instead of beside the text.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint
                           | Qt::X11BypassWindowManagerHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The panel is exactly as large as its content, at every change of the content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (!contentRect.isEmpty())
        resize(contentRect.size().toSize());
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(defaultWindowReleaseDelayMs);
    connect(&m_releaseTimer, &QTimer::timeout, this, [this] {
        if (!isVisible() && testAttribute(Qt::WA_WState_Created)) {
            destroy();
            idlememory::noteWindowHidden(this);
        }
    });
}

PlainFloatingPanel::~PlainFloatingPanel() = default;

void PlainFloatingPanel::setRootView(QWidget* view)
{
    if (m_rootView)
        m_rootView->deleteLater();
    m_rootView = view;
    if (view) {
        view->setParent(this);
        layout()->addWidget(view);
    }
    layoutNow();
}

void PlainFloatingPanel::layoutNow()
{
    if (layout()) {
        layout()->invalidate();
        layout()->activate();
    }
    adjustSize();
}

void PlainFloatingPanel::orderFront()
{
    show();
    raise();
    platform::current().application().orderAboveOwnWindows(windowHandle());
}

void PlainFloatingPanel::orderOut()
{
    if (floatingPanelDelegate)
        floatingPanelDelegate->beforeOrderOut();
    hide();
}

QRectF PlainFloatingPanel::frame() const
{
    return platform::current().screens().coordinateSpace().screenFromQt(QRectF(geometry()));
}

void PlainFloatingPanel::setFrameOrigin(QPointF origin)
{
    const QRectF target(origin, QSizeF(size()));
    const QRectF inQt = platform::current().screens().coordinateSpace().qtFromScreen(target);
    move(inQt.topLeft().toPoint());
}

void PlainFloatingPanel::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    updateMask();
}

void PlainFloatingPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

void PlainFloatingPanel::setWindowReleaseDelay(int ms)
{
    m_releaseTimer.setInterval(qMax(0, ms));
}

void PlainFloatingPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    if (m_releaseTimer.interval() == 0)
        releaseWindowWhenHidden(this, [this] { destroy(); });
    else
        m_releaseTimer.start(); // counted from the last hiding
}

void PlainFloatingPanel::showEvent(QShowEvent* event)
{
    m_releaseTimer.stop();
    QWidget::showEvent(event);
}

void PlainFloatingPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - pos();
    QWidget::mousePressEvent(event);
}

void PlainFloatingPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void PlainFloatingPanel::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

void PlainFloatingPanel::updateMask()
{
    if (m_cornerRadius <= 0 || size().isEmpty()) {
        clearMask();
        return;
    }
    // The pixels whose centres lie inside the rounded outline, alike at all four corners. A
    // region made of the outline's polygon takes in pixels outside it along the right and bottom
    // edges, which the content leaves see-through: dark specks without a compositing manager.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    QBitmap shape(size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawPath(path);
    painter.end();
    setMask(shape);
}
