#pragma once

#include <QPointer>
#include <QWidget>

class QPainter;
class QVariantAnimation;

// A rainbow outline laid over a widget: a square of rainbow colours (a top-to-bottom gradient
// of red, orange, yellow, green, blue, purple and pink at 20 % opacity), `gradientScale` times
// the widget's longer side, turning once per `animationDuration`, seen only through the stroke
// of a rounded rectangle along the widget's bounds, blurred by `blurRadius`. It turns only
// while the widget is shown; the widget's own size and layout are untouched.
//
// The stroke is centred on the bounds, so half of it and all of its glow lie outside the
// widget: the overlay is a sibling laid over the widget and `outset()` larger on every side
// (a child would be clipped to the widget). A widget without a parent gets a child overlay
// of its own size, clipped.
class RotatingRainbowBorderModifier : public QWidget {
    Q_OBJECT
public:
    struct Layer {
        qreal cornerRadius;
        qreal lineWidth;
        qreal blurRadius;
        qreal gradientScale;
    };

    // Lays the outline over `target` (and follows its size).
    RotatingRainbowBorderModifier(QWidget* target, qreal cornerRadius, qreal lineWidth, qreal blurRadius,
                                  double animationDuration, qreal gradientScale);

    qreal rotation() const { return m_rotation; }
    double animationDuration() const { return m_animationDuration; }
    bool isAnimating() const;
    const QList<Layer>& layers() const { return m_layers; }
    // How far the overlay reaches beyond the widget on each side.
    int outset() const { return m_outset; }
    // The widget's bounds in the overlay's coordinates: where the stroke is centred.
    QRect outlineRect() const;

    // Draws one layer at `rotation` degrees with its stroke centred on `bounds`; the stroke
    // and its blur reach `reach(layer)` beyond them.
    static void paintLayer(QPainter& painter, QRectF bounds, qreal rotation, const Layer& layer);
    static int reach(const Layer& layer);

protected:
    // For the glowing outline: several layers turning together on one animation.
    RotatingRainbowBorderModifier(QWidget* target, QList<Layer> layers, double animationDuration);
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followTarget();

    QPointer<QWidget> m_target;
    bool m_inside = false;
    int m_outset = 0;
    QList<Layer> m_layers;
    double m_animationDuration;
    qreal m_rotation = 0;
    QVariantAnimation* m_animation;
};
