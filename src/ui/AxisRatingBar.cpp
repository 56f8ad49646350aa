/*
 * Turns a value held behind a binding into a fill fraction and paints it; `m_shown` is the
 * fraction on screen, which `showValue`, the animation's slot, `hideEvent` and `paintEvent` all
 * share. A touch from the mouse handlers is stepped by `valueForLocation`, then posted so that it
 * writes the binding, moves `m_shown` toward the new target and emits `valueChanged`. Painting
 * draws every background item, then clips the foreground items to the filled part.
 */
#include "ui/AxisRatingBar.h"

#include "ui/AppTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

ARConstant ARConstant::feedback()
{
    return {5, QSizeF(20, 20), 6, ARFillMode::half, ARAxisMode::horizontal, ARValueMode::point, false,
            ARAnimation{160, QEasingCurve::OutCubic}};
}

AxisRatingBar::AxisRatingBar(Binding<double> value, ARConstant constant, ItemPainter backV, ItemPainter foreV,
                             QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_constant(std::move(constant))
    , m_backV(std::move(backV))
    , m_foreV(std::move(foreV))
    , m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Starts at the current value, so the first paint shows it without animating from zero.
    m_shown = targetFraction();
    // Each animation step moves the shown fraction and repaints; the animation never writes the
    // binding.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        update();
    });
}

AxisRatingBar::ItemPainter AxisRatingBar::star(double count, double innerRatio, std::function<QColor()> color)
{
    return [count, innerRatio, color = std::move(color)](QPainter& painter, const QRectF& rect) {
        QPainterPath path = ARStar(count, innerRatio).path(rect);
        path.translate(rect.topLeft());
        painter.fillPath(path, color());
    };
}

void AxisRatingBar::setConstant(const ARConstant& constant)
{
    m_constant = constant;
    // Item size, spacing or count may have changed the size hint.
    updateGeometry();
    showValue(false);
}

double AxisRatingBar::itemLength() const
{
    return m_constant.axisMode == ARAxisMode::horizontal ? m_constant.size.width() : m_constant.size.height();
}

double AxisRatingBar::totalLength() const
{
    // The spacing counts once per item, half on each side. Example: five 20-wide items 6 apart
    // give (20 + 6) × 5 = 130.
    return (itemLength() + m_constant.spacing) * double(m_constant.rating);
}

QSize AxisRatingBar::sizeHint() const
{
    const double t = totalLength();
    if (m_constant.axisMode == ARAxisMode::horizontal)
        return {int(std::ceil(t)), int(std::ceil(m_constant.size.height()))};
    return {int(std::ceil(m_constant.size.width())), int(std::ceil(t))};
}

double AxisRatingBar::targetFraction() const
{
    // Shown as given, unclamped: the mask simply covers all or nothing beyond the ends.
    const double v = m_value.value();
    if (m_constant.valueMode == ARValueMode::point)
        return m_constant.rating > 0 ? v / double(m_constant.rating) : 0;
    return v;
}

bool AxisRatingBar::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void AxisRatingBar::refresh()
{
    showValue(true);
}

void AxisRatingBar::showValue(bool animated)
{
    const double target = targetFraction();
    // Stopped first, so a running animation cannot keep writing its old end value into `m_shown`
    // after a jump.
    m_animation->stop();
    // A hidden bar runs no animation: it shows the value at once.
    if (animated && m_constant.animation && isVisible() && target != m_shown) {
        m_animation->setDuration(m_constant.animation->durationMs);
        m_animation->setEasingCurve(m_constant.animation->curve);
        m_animation->setStartValue(m_shown);
        m_animation->setEndValue(target);
        m_animation->start();
        return;
    }
    m_shown = target;
    update();
}

void AxisRatingBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (isAnimating()) {
        m_animation->stop();
        // Jumps to the end value, so the bar shows its final state when it is shown again.
        m_shown = targetFraction();
    }
}

double AxisRatingBar::valueForLocation(QPointF location) const
{
    const double t = totalLength();
    if (t <= 0)
        return 0;
    const double rating = double(m_constant.rating);
    // Vertical bars count from the bottom, so y = T gives 0 and y = 0 gives 1.
    double r = m_constant.axisMode == ARAxisMode::horizontal ? location.x() / t : (t - location.y()) / t;
    switch (m_constant.fillMode) {
    case ARFillMode::full:
        r = std::trunc((rating + 1) * r) / rating;
        break;
    case ARFillMode::half:
        // The extra step lets the far end reach the top value, and the clamp below trims the
        // overshoot. Example: T = 130, x = 60: 11 × 0.4615 = 5.08, truncated to 5, giving 5/10 =
        // 0.5, which is 2.5 items. At x = T this gives 11/10, clamped to 1.
        r = std::trunc((2 * rating + 1) * r) / (2 * rating);
        break;
    case ARFillMode::precise:
        break;
    }
    r = std::clamp(r, 0.0, 1.0);
    return m_constant.valueMode == ARValueMode::point ? r * rating : r;
}

void AxisRatingBar::touch(QPointF location)
{
    if (m_constant.disabled || m_constant.rating <= 0)
        return;
    const double newValue = valueForLocation(location);
    // Written on a later turn of the event loop, in the order the touches came.
    QTimer::singleShot(0, this, [this, newValue] {
        m_value.setValue(newValue);
        showValue(true);
        Q_EMIT valueChanged(newValue);
    });
}

void AxisRatingBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_constant.disabled) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Press, every move while dragging, and release each set a value, so dragging tracks the
    // pointer.
    m_dragging = true;
    touch(event->position());
    event->accept();
}

void AxisRatingBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    touch(event->position());
    event->accept();
}

void AxisRatingBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    touch(event->position());
    event->accept();
}

QRectF AxisRatingBar::itemRect(qint64 index) const
{
    const QSizeF size = m_constant.size;
    const double cell = itemLength() + m_constant.spacing;
    if (m_constant.axisMode == ARAxisMode::horizontal)
        return {cell * double(index) + m_constant.spacing / 2, (height() - size.height()) / 2, size.width(),
                size.height()};
    return {(width() - size.width()) / 2, cell * double(index) + m_constant.spacing / 2, size.width(), size.height()};
}

void AxisRatingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qint64 i = 0; i < m_constant.rating; ++i)
        if (m_backV)
            m_backV(painter, itemRect(i));

    // An out-of-range value is clamped only here, for drawing.
    const double f = std::clamp(m_shown, 0.0, 1.0);
    if (f <= 0 || !m_foreV)
        return;
    const double t = totalLength();
    // The filled part grows from the left, or from the bottom.
    const QRectF fill = m_constant.axisMode == ARAxisMode::horizontal ? QRectF(0, 0, t * f, height())
                                                                      : QRectF(0, t - t * f, width(), t * f);
    // Example: f = 0.5 with T = 130 clips to the first 65 units, so item 2 (55 to 75) is cut in
    // half.
    painter.setClipRect(fill);
    for (qint64 i = 0; i < m_constant.rating; ++i)
        m_foreV(painter, itemRect(i));
}
