#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPainterPath>
#include <functional>

// A pressed-in look lit from the top left: over the widget, inside `shape`, a dark crescent
// along the top and left inside edges and a light one along the bottom and right, each
// `spread` × half the shorter side deep (spread clamped to 0 … 1) and blurred by `radius`.
// Colours are functions so they follow the appearance when it changes.
class SoftInnerShadowViewModifier : public QGraphicsEffect {
    Q_OBJECT
public:
    using Shape = std::function<QPainterPath(const QRectF& rect)>;
    using Color = std::function<QColor()>;

    SoftInnerShadowViewModifier(Shape shape, Color darkShadowColor, Color lightShadowColor, qreal spread, qreal radius,
                                QObject* parent = nullptr);

    // The crescents' depth for a `size` area.
    qreal depth(QSizeF size) const;
    // The two crescents over a transparent `size` area (what is laid over the widget).
    QImage shadowImage(QSizeF size, qreal devicePixelRatio = 1) const;

protected:
    void draw(QPainter* painter) override;

private:
    Shape m_shape;
    Color m_darkShadowColor;
    Color m_lightShadowColor;
    qreal m_spread;
    qreal m_radius;
};
