/*
 * Draws a blurred, offset copy of a silhouette path behind the widget it is attached to. The
 * silhouette is filled with the colour into an image padded by the blur margin, blurred, and
 * cached by size, pixel ratio and colour. `draw` paints that image under the presence transform,
 * then the source. The colour and presence setters ignore unchanged values and request a repaint
 * otherwise.
 */
#include "ui/FloatingShadow.h"

#include "ui/ImageBlur.h"
#include "ui/Motion.h"

#include <QPainter>
#include <cmath>

FloatingShadow::FloatingShadow(Silhouette silhouette, qreal blurRadius, const QPointF& offset, QObject* parent)
    : QGraphicsEffect(parent), m_silhouette(std::move(silhouette)), m_blurRadius(blurRadius), m_offset(offset)
{
}

void FloatingShadow::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void FloatingShadow::setPresence(qreal presence)
{
    if (presence == m_presence)
        return;
    m_presence = presence;
    update();
}

qreal FloatingShadow::margin() const
{
    // The blur reaches about three of its radii: room for all of it around the silhouette.
    return std::ceil(3 * m_blurRadius);
}

QPointF FloatingShadow::shadowOrigin() const
{
    // The silhouette sits `margin` inside the image, so the image's corner lies that far up and
    // left of the offset.
    return m_offset - QPointF(margin(), margin());
}

QRectF FloatingShadow::boundingRectFor(const QRectF& rect) const
{
    const qreal grow = margin();
    // Example: rect (0, 0, 100, 40), offset (0, 4), margin 24 gives a union from (-24, -20) to
    // (124, 68). This is the area repainted for the effect.
    return rect.united(rect.translated(m_offset).adjusted(-grow, -grow, grow, grow));
}

QImage FloatingShadow::shadowImage(const QSizeF& size, qreal ratio) const
{
    if (!m_cached.isNull() && size == m_cachedSize && ratio == m_cachedRatio && m_color == m_cachedColor)
        return m_cached;
    const qreal grow = margin();
    const QSizeF padded = size + QSizeF(2 * grow, 2 * grow);
    // Sized in device pixels, with the ratio set so the painter works in logical units.
    QImage image((padded * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(m_silhouette(QRectF(QPointF(grow, grow), size)), m_color);
    }
    m_cached = ImageBlur::blurred(image, m_blurRadius);
    // The ratio is set on the blurred result so it is drawn at its logical size.
    m_cached.setDevicePixelRatio(ratio);
    m_cachedSize = size;
    m_cachedRatio = ratio;
    m_cachedColor = m_color;
    return m_cached;
}

void FloatingShadow::draw(QPainter* painter)
{
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // With no presence, a fully transparent colour or empty bounds, only the source is drawn.
    if (m_presence > 0 && m_color.alpha() > 0 && !bounds.isEmpty()) {
        painter->save();
        // Fades and scales with the button, as the button draws itself.
        Motion::applyPresence(*painter, bounds, m_presence);
        // Drawn before the source, so the shadow lies behind it.
        painter->drawImage(bounds.topLeft() + shadowOrigin(), shadowImage(bounds.size(), ratio));
        painter->restore();
    }
    drawSource(painter);
}
