#include "ui/SoftOuterShadowViewModifier.h"

#include "ui/ImageBlur.h"

#include <QPainter>
#include <cmath>

SoftOuterShadowViewModifier::SoftOuterShadowViewModifier(Color darkShadowColor, Color lightShadowColor, qreal offset,
                                                         qreal radius, QObject* parent)
    : QGraphicsEffect(parent)
    , m_darkShadowColor(std::move(darkShadowColor))
    , m_lightShadowColor(std::move(lightShadowColor))
    , m_offset(offset)
    , m_radius(radius)
{
}

QRectF SoftOuterShadowViewModifier::boundingRectFor(const QRectF& rect) const
{
    const qreal grow = std::abs(m_offset) * 2 + m_radius * 3;
    return rect.adjusted(-grow, -grow, grow, grow);
}

namespace {
// `image`'s shape in one colour, blurred.
QImage shadowOf(const QImage& image, const QColor& color, qreal radius)
{
    QImage shadow = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&shadow);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shadow.rect(), color);
    p.end();
    return ImageBlur::blurred(shadow, radius);
}
} // namespace

void SoftOuterShadowViewModifier::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    // The source holds the device's pixels. The shadows are made on plain pixel images (ratio
    // 1), so the offset and the blur are the points times the device's ratio, scaled once; the
    // result gets the device's ratio back, so the painter, which scales by it, draws it at the
    // view's own size (not shrunk, not doubled).
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QImage view = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    view.setDevicePixelRatio(1);
    const QPointF shift(m_offset * ratio, m_offset * ratio);

    // The view over its dark shadow, cast down and to the right ...
    QImage withDark(view.size(), QImage::Format_ARGB32_Premultiplied);
    withDark.fill(Qt::transparent);
    {
        QPainter p(&withDark);
        p.drawImage(shift, shadowOf(view, m_darkShadowColor(), m_radius * ratio));
        p.drawImage(QPointF(0, 0), view);
    }
    // ... and all of that over the light shadow it casts up and to the left.
    QImage result(view.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter p(&result);
        p.drawImage(-shift, shadowOf(withDark, m_lightShadowColor(), m_radius * ratio));
        p.drawImage(QPointF(0, 0), withDark);
    }
    result.setDevicePixelRatio(ratio);
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, result);
    painter->setWorldTransform(restore);
}
