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
// widget, where a child would be clipped away, and so would a sibling in a parent without room
// around the widget. The overlay is therefore laid over the widget, `outset()` larger on every
// side, in the widget's outermost ancestor that still moves with it: the window, a page of a
// stack (pages slide as pictures of themselves), or the content of a scroll area (whose
// viewport clips). It follows the widget's place through every ancestor in between. A widget
// without a parent gets a child overlay of its own size, clipped.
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
    // The ancestor of `target` the overlay is drawn in; null for a widget without a parent.
    static QWidget* hostFor(const QWidget* target);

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
    // Watches the widget and its ancestors below the host for moves and new parents.
    void watchAncestors(QWidget* host);

    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
    bool m_inside = false;
    int m_outset = 0;
    QList<Layer> m_layers;
    double m_animationDuration;
    qreal m_rotation = 0;
    QVariantAnimation* m_animation;
};
