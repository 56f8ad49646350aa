#include "ui/SoftInnerShadowViewModifier.h"

#include "ui/ImageBlur.h"

#include <QPainter>

SoftInnerShadowViewModifier::SoftInnerShadowViewModifier(Shape shape, Color darkShadowColor, Color lightShadowColor,
                                                         qreal spread, qreal radius, QObject* parent)
    : QGraphicsEffect(parent)
    , m_shape(std::move(shape))
    , m_darkShadowColor(std::move(darkShadowColor))
    , m_lightShadowColor(std::move(lightShadowColor))
    , m_spread(spread)
    , m_radius(radius)
{
}

qreal SoftInnerShadowViewModifier::depth(QSizeF size) const
{
    return qMin(size.width(), size.height()) * 0.5 * std::clamp(m_spread, 0.0, 1.0);
}

QImage SoftInnerShadowViewModifier::shadowImage(QSizeF size, qreal ratio) const
{
    const QRectF bounds(QPointF(0, 0), size);
    const QPainterPath shape = m_shape(bounds);
    const qreal d = depth(size);

    // The shape filled with `color`, less what the shape moved by (dx, dy) covers: a crescent.
    auto crescent = [&](const QColor& color, qreal dx, qreal dy) {
        QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape, color);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.fillPath(shape.translated(dx, dy), Qt::black);
        p.end();
        QImage soft = ImageBlur::blurred(image, m_radius);
        soft.setDevicePixelRatio(ratio);
        return soft;
    };
    const QImage light = crescent(m_lightShadowColor(), -d, -d);
    const QImage dark = crescent(m_darkShadowColor(), d, d);

    QImage result((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    // No blur spills outside the shape.
    p.setClipPath(shape);
    p.drawImage(QPointF(0, 0), light);
    p.drawImage(QPointF(0, 0), dark);
    return result;
}

void SoftInnerShadowViewModifier::draw(QPainter* painter)
{
    QPoint offset;
    QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    // The source holds the device's pixels; it and the crescents carry the device's ratio, so
    // the painter (which scales by it) draws them at the view's own size, and the crescents'
    // depth and blur are points whatever the pixel density.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    source.setDevicePixelRatio(ratio);
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, source);
    const QImage shadows = shadowImage(QSizeF(source.size()) / ratio, ratio);
    painter->drawImage(offset, shadows);
    painter->setWorldTransform(restore);
}
