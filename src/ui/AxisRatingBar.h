#pragma once

#include "ui/ARStar.h"
#include "ui/Binding.h"

#include <QEasingCurve>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

enum class ARFillMode { full, half, precise };
enum class ARAxisMode { horizontal, vertical };
enum class ARValueMode { ratio, point };

// How a value change is animated: duration and curve.
struct ARAnimation {
    int durationMs = 160;
    QEasingCurve::Type curve = QEasingCurve::OutCubic;
    bool operator==(const ARAnimation&) const = default;
};

// The rating bar's settings.
struct ARConstant {
    qint64 rating;        // number of items
    QSizeF size;          // one item
    double spacing;       // around each item, half on each side along the axis
    ARFillMode fillMode;  // how a touch is stepped
    ARAxisMode axisMode;  // items left to right, or top to bottom filled from the bottom
    ARValueMode valueMode; // the value as a fraction, or as a number of items
    bool disabled;        // shows the value, takes no input
    std::optional<ARAnimation> animation;

    bool operator==(const ARConstant&) const = default;

    // The feedback window's bar: five 20 × 20 items 6 apart, half steps, horizontal, in items,
    // eased out over 0.16 s.
    static ARConstant feedback();
};

// A row (or column) of equal items that shows a value as a partly filled bar and lets the
// user set it by clicking or dragging. Every item is drawn by the background painter, and
// the foreground painter's items over them are cut to the filled fraction. The value lives
// with the owner behind the binding; input is stepped by the fill mode and clamped, and each
// write is posted to a later turn of the event loop, in order.
class AxisRatingBar : public QWidget {
    Q_OBJECT
public:
    // Draws one item into its rectangle.
    using ItemPainter = std::function<void(QPainter& painter, const QRectF& rect)>;

    AxisRatingBar(Binding<double> value, ARConstant constant, ItemPainter backV, ItemPainter foreV,
                  QWidget* parent = nullptr);

    // Grey and accent-coloured stars with `count` tips.
    static ItemPainter star(double count, double innerRatio, std::function<QColor()> color);

    const ARConstant& constant() const { return m_constant; }
    void setConstant(const ARConstant& constant);
    double value() const { return m_value.value(); }
    // The owner changed the value: show it (with the configured animation).
    void refresh();

    // Item length along the axis and the bar's total length T.
    double itemLength() const;
    double totalLength() const;
    // The fraction shown now (moving while an animation runs).
    double shownFraction() const { return m_shown; }
    // The value a touch at `location` (bar coordinates) gives.
    double valueForLocation(QPointF location) const;
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double targetFraction() const;
    void touch(QPointF location);
    void showValue(bool animated);
    QRectF itemRect(qint64 index) const;

    Binding<double> m_value;
    ARConstant m_constant;
    ItemPainter m_backV;
    ItemPainter m_foreV;
    double m_shown = 0;
    bool m_dragging = false;
    QVariantAnimation* m_animation;
};
