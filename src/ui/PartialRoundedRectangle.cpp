#include "ui/PartialRoundedRectangle.h"

#include <QPolygon>

QPainterPath PartialRoundedRectangle::path(const QRectF& rect) const
{
    const qreal r = m_radius;
    const qreal d = 2 * r;
    QPainterPath path;
    // Angles count anticlockwise from three o'clock; each corner is a quarter turn clockwise
    // on screen, from the end of one edge to the start of the next.
    path.moveTo(rect.left() + r, rect.top());
    path.lineTo(rect.right() - r, rect.top());
    path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
    path.lineTo(rect.right(), rect.bottom());
    path.lineTo(rect.left() + r, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
    path.lineTo(rect.left(), rect.top() + r);
    path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
    return path;
}

QRegion PartialRoundedRectangle::mask(const QRect& rect) const
{
    return QRegion(path(QRectF(rect)).toFillPolygon().toPolygon());
}
