#include "ui/RotatingRainbowBorderModifier.h"

#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/ImageBlur.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <cmath>

RotatingRainbowBorderModifier::RotatingRainbowBorderModifier(QWidget* target, qreal cornerRadius, qreal lineWidth,
                                                             qreal blurRadius, double animationDuration,
                                                             qreal gradientScale)
    : RotatingRainbowBorderModifier(target, {Layer{cornerRadius, lineWidth, blurRadius, gradientScale}},
                                    animationDuration)
{
}

RotatingRainbowBorderModifier::RotatingRainbowBorderModifier(QWidget* target, QList<Layer> layers,
                                                             double animationDuration)
    : QWidget(hostFor(target) ? hostFor(target) : target)
    , m_target(target)
    , m_layers(std::move(layers))
    , m_animationDuration(animationDuration)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_inside = target && parentWidget() == target;
    for (const Layer& layer : std::as_const(m_layers))
        m_outset = qMax(m_outset, reach(layer));
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(qMax(1, int(animationDuration * 1000)));
    m_animation->setLoopCount(-1); // turns for as long as it is shown, never reversing
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_rotation = value.toDouble();
        update();
    });
    if (target) {
        // When the overlay is not the widget's child, it goes when the widget goes.
        connect(target, &QObject::destroyed, this, [this] {
            hide();
            deleteLater();
        });
        watchAncestors(m_inside ? nullptr : parentWidget());
    }
    followTarget();
}

QWidget* RotatingRainbowBorderModifier::hostFor(const QWidget* target)
{
    QWidget* host = target ? target->parentWidget() : nullptr;
    if (!host)
        return nullptr;
    while (!host->isWindow()) {
        QWidget* up = host->parentWidget();
        if (!up || qobject_cast<QStackedWidget*>(up))
            break;
        const auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
        if (area && area->viewport() == up)
            break;
        host = up;
    }
    return host;
}

void RotatingRainbowBorderModifier::watchAncestors(QWidget* host)
{
    for (const QPointer<QWidget>& widget : std::as_const(m_watched)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_watched.clear();
    // A move of any widget between the target and the host moves the target in the host.
    for (QWidget* widget = m_target; widget && widget != host; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.append(widget);
    }
}

void RotatingRainbowBorderModifier::followTarget()
{
    if (!m_target)
        return;
    QWidget* host = hostFor(m_target);
    if (m_inside && host) {
        // A widget given a parent after its border: the border moves out of it, so it is not clipped.
        m_inside = false;
    }
    if (!m_inside && host && parentWidget() != host) {
        setParent(host);
        watchAncestors(host);
    }
    if (m_inside) {
        setGeometry(m_target->rect());
        if (m_target->isVisible())
            show();
    } else if (host) {
        const QRect bounds(m_target->mapTo(host, QPoint(0, 0)), m_target->size());
        setGeometry(bounds.adjusted(-m_outset, -m_outset, m_outset, m_outset));
        setVisible(m_target->isVisibleTo(host));
    }
    raise();
}

QRect RotatingRainbowBorderModifier::outlineRect() const
{
    if (m_inside)
        return rect();
    return rect().adjusted(m_outset, m_outset, -m_outset, -m_outset);
}

int RotatingRainbowBorderModifier::reach(const Layer& layer)
{
    // Half the stroke, and the blur's visible spread of about three times its radius.
    return int(std::ceil(layer.lineWidth / 2 + 3 * qMax(0.0, layer.blurRadius))) + 1;
}

bool RotatingRainbowBorderModifier::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void RotatingRainbowBorderModifier::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!isAnimating())
        m_animation->start();
}

void RotatingRainbowBorderModifier::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nothing turns while nobody sees it: an idle program wakes for nothing.
    m_animation->stop();
}

bool RotatingRainbowBorderModifier::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        // The chain to the host changed: watch the new one.
        watchAncestors(m_inside ? nullptr : parentWidget());
        followTarget();
        break;
    case QEvent::Move:
        followTarget();
        break;
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        if (watched == m_target)
            followTarget();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

QPainterPath outlineStroke(const QRectF& bounds, const RotatingRainbowBorderModifier::Layer& layer, qreal width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    return stroker.createStroke(roundedRect(bounds, layer.cornerRadius));
}

// The blurred outline of a glowing layer: the stroke's shape, blurred, as an alpha mask of the
// layer's image. It does not turn with the colours, so it is blurred once per size and kept:
// each frame of the turning only lays the colours through it. The blur of the colours seen
// through the sharp stroke and the colours seen through the blurred stroke differ by how much
// the colours change across the blur's few pixels, which is nothing to see on a gradient the
// size of the view.
QImage blurredOutline(const QRectF& bounds, qreal ratio, const RotatingRainbowBorderModifier::Layer& layer)
{
    // The layer's image: the bounds and the reach of the stroke and its blur on every side.
    const int grow = RotatingRainbowBorderModifier::reach(layer);
    struct Kept {
        QSizeF bounds;
        qreal ratio, cornerRadius, lineWidth, blurRadius;
        QImage mask;
    };
    // A few views glow at once at most (the card being analysed); a small list serves them.
    static QList<Kept> kept;
    for (const Kept& entry : std::as_const(kept)) {
        if (entry.bounds == bounds.size() && entry.ratio == ratio && entry.cornerRadius == layer.cornerRadius
            && entry.lineWidth == layer.lineWidth && entry.blurRadius == layer.blurRadius)
            return entry.mask;
    }
    const QRectF local(QPointF(grow, grow), bounds.size());
    QImage mask((local.adjusted(-grow, -grow, grow, grow).size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(outlineStroke(local, layer, layer.lineWidth), Qt::white);
    }
    mask = ImageBlur::blurred(mask, layer.blurRadius);
    mask.setDevicePixelRatio(ratio);
    if (kept.size() >= 4)
        kept.removeFirst();
    kept.append({bounds.size(), ratio, layer.cornerRadius, layer.lineWidth, layer.blurRadius, mask});
    return mask;
}

} // namespace

void RotatingRainbowBorderModifier::paintLayer(QPainter& painter, QRectF bounds, qreal rotation, const Layer& layer)
{
    const qreal w = bounds.width();
    const qreal h = bounds.height();
    const qreal side = qMax(w, h) * layer.gradientScale;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int grow = reach(layer);
    const QRectF area = bounds.adjusted(-grow, -grow, grow, grow);
    const bool blurred = layer.blurRadius > 0;

    // The layer is drawn on its own image: the colours seen through the stroke, or through the
    // blurred stroke for a glow. The image reaches beyond the bounds by the outer half of the
    // stroke and its glow.
    QImage image((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-area.topLeft());
        // A glow's colours are laid over the band its blur reaches, then cut by its blurred outline.
        p.setClipPath(outlineStroke(bounds, layer, blurred ? 2 * grow : layer.lineWidth));

        QLinearGradient gradient(0, -side / 2, 0, side / 2);
        const QList<QColor> colors = {KitColor::red(), KitColor::orange(), KitColor::yellow(), KitColor::green(),
                                      KitColor::blue(), KitColor::purple(), KitColor::pink()};
        for (int i = 0; i < colors.size(); ++i)
            gradient.setColorAt(qreal(i) / (colors.size() - 1), colors.at(i));
        p.translate(bounds.center());
        p.rotate(rotation);
        p.setOpacity(0.2);
        p.fillRect(QRectF(-side / 2, -side / 2, side, side), gradient);
    }
    if (blurred) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPointF(0, 0), blurredOutline(bounds, ratio, layer));
    }
    painter.drawImage(area.topLeft(), image);
}

void RotatingRainbowBorderModifier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (const Layer& layer : std::as_const(m_layers))
        paintLayer(painter, QRectF(outlineRect()), m_rotation, layer);
}
