#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPainterPath>
#include <functional>

// The soft shadow a floating button casts on what is under it: the button's silhouette in the
// shadow's colour, blurred and moved down a little. The blurred image is made once for a size,
// pixel ratio and colour and drawn from there, so the button over a streaming answer, whose
// area is painted again with the answer, costs no blur; a button coming or going (its
// presence, see Motion::applyPresence) fades and scales its shadow with it.
class FloatingShadow : public QGraphicsEffect {
    Q_OBJECT
public:
    using Silhouette = std::function<QPainterPath(const QRectF& bounds)>;

    FloatingShadow(Silhouette silhouette, qreal blurRadius, const QPointF& offset, QObject* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal presence() const { return m_presence; }
    void setPresence(qreal presence);

    // The blurred silhouette for a button of `size` at `ratio` device pixels per point, as drawn
    // at full presence with its top left at shadowOrigin().
    QImage shadowImage(const QSizeF& size, qreal ratio) const;
    // Where the shadow image's top left lies, from the button's top left.
    QPointF shadowOrigin() const;

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    qreal margin() const;

    Silhouette m_silhouette;
    qreal m_blurRadius;
    QPointF m_offset;
    QColor m_color = Qt::black;
    qreal m_presence = 1;
    // The last shadow made, and what it was made for.
    mutable QImage m_cached;
    mutable QSizeF m_cachedSize;
    mutable qreal m_cachedRatio = 0;
    mutable QColor m_cachedColor;
};
