#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <functional>

// A raised look lit from the top left: the widget casts a dark shadow `offset` down and to
// the right, and the widget with that shadow casts a light one `offset` up and to the left,
// both blurred by `radius`. Colours are functions so they follow the appearance.
class SoftOuterShadowViewModifier : public QGraphicsEffect {
    Q_OBJECT
public:
    using Color = std::function<QColor()>;

    SoftOuterShadowViewModifier(Color darkShadowColor, Color lightShadowColor, qreal offset, qreal radius,
                                QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    Color m_darkShadowColor;
    Color m_lightShadowColor;
    qreal m_offset;
    qreal m_radius;
};
