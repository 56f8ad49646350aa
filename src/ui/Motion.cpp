/*
 * Turns the named animations into a duration and an easing curve. spring maps response and damping
 * onto either an OutCubic or an OutBack whose overshoot is found by bisection, and apply copies a
 * Curve onto a QVariantAnimation.
 */
#include "ui/Motion.h"

#include <QPainter>
#include <QRectF>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

namespace Motion {

namespace {

// The most an OutBack curve with overshoot `s` passes its target by: 4 s^3 / (27 (s + 1)^2).
double outBackOvershoot(double s)
{
    return 4 * s * s * s / (27 * (s + 1) * (s + 1));
}

} // namespace

Curve spring(double response, double dampingFraction)
{
    // Damping is clamped to 0.05–1 and response to at least 0.01 s, which keeps the square root
    // real and the duration finite.
    const double z = std::clamp(dampingFraction, 0.05, 1.0);
    const double omega = 2 * std::numbers::pi / std::max(response, 0.01);
    const int duration = int(std::lround(4.0 / (z * omega) * 1000));
    const double overshoot = z >= 1 ? 0 : std::exp(-std::numbers::pi * z / std::sqrt(1 - z * z));
    if (overshoot < 0.02)
        return {duration, QEasingCurve(QEasingCurve::OutCubic)};
    // The OutBack overshoot that passes the target as far as the spring does (it grows with s).
    double low = 0, high = 10;
    // Bisection over overshoots from 0 to 10: fifty halvings leave an interval about 9e-15 wide,
    // and low moves up while the curve still falls short of the spring.
    for (int i = 0; i < 50; ++i) {
        const double mid = (low + high) / 2;
        (outBackOvershoot(mid) < overshoot ? low : high) = mid;
    }
    QEasingCurve curve(QEasingCurve::OutBack);
    curve.setOvershoot((low + high) / 2);
    return {duration, curve};
}

Curve easeInOut(double seconds)
{
    return {int(std::lround(seconds * 1000)), QEasingCurve(QEasingCurve::InOutQuad)};
}

Curve standard()
{
    return easeInOut(0.35);
}

Curve scrollToBottomButton()
{
    return spring(0.3, 0.825);
}

Curve stopButton()
{
    return standard();
}

Curve iconFadeIn()
{
    return easeInOut(0.5);
}

Curve hoverPlate()
{
    return easeInOut(0.2);
}

Curve expandCollapse()
{
    return standard();
}

Curve copyPress()
{
    return spring(0.3, 0.6);
}

Curve pageTransition()
{
    return easeInOut(0.35);
}

Curve scrollToEnd()
{
    return standard();
}

void applyPresence(QPainter& painter, const QRectF& bounds, double presence)
{
    const QPointF centre = bounds.center();
    // Presence 0 draws at 0.8 scale, 0.5 at 0.9 and 1 at full size; presence past 1 keeps opacity
    // at 1 but scales beyond full size.
    const double scale = 0.8 + 0.2 * presence;
    painter.setOpacity(qBound(0.0, presence, 1.0));
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
}

void apply(QVariantAnimation& animation, const Curve& curve)
{
    animation.setDuration(curve.durationMs);
    animation.setEasingCurve(curve.easing);
}

} // namespace Motion
