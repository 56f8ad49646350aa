#pragma once

#include <QEasingCurve>

class QPainter;
class QRectF;
class QVariantAnimation;

// The curves and durations of the program's animations, in one place.
//
// Springs are played as easing curves that settle in the same time. A spring of response T (the
// period of its undamped swing, in seconds) and damping fraction z settles to within 2 % of its
// target after 4 / (z * 2pi / T) seconds: that is the curve's duration. Its first overshoot,
// e^(-pi z / sqrt(1 - z^2)), chooses the curve: below 2 % an OutCubic, which comes in without
// passing the target; above it an OutBack whose overshoot is set to the spring's. So response
// 0.3 s with damping 0.825 is an OutCubic of 231 ms, and response 0.3 s with damping 0.6 an
// OutBack of 318 ms passing its target by 9.5 %.
namespace Motion {

struct Curve {
    int durationMs;
    QEasingCurve easing;
};

// A spring of `response` seconds and `dampingFraction`, as above.
Curve spring(double response, double dampingFraction);
// Eases in and out over `seconds`.
Curve easeInOut(double seconds);
// The toolkit's default animation: ease in and out over 0.35 s.
Curve standard();

// The animations of the views.
Curve scrollToBottomButton(); // spring 0.3 s, damping 0.825
Curve stopButton();           // the default animation
Curve iconFadeIn();           // 0.5 s
Curve hoverPlate();           // ease in and out over 0.2 s
Curve expandCollapse();       // the default animation
Curve copyPress();            // spring 0.3 s, damping 0.6, pressing and springing back alike
Curve pageTransition();       // launcher pages pushed and popped: ease in and out, 0.35 s
Curve scrollToEnd();          // the Result page's scroll to the end of the conversation: the default animation

// A floating button coming (presence 0 to 1) or going: `painter` fades it and scales it from 0.8
// about the centre of `bounds`; what is drawn after follows, shadow included.
void applyPresence(QPainter& painter, const QRectF& bounds, double presence);

// Sets `animation`'s duration and curve.
void apply(QVariantAnimation& animation, const Curve& curve);

} // namespace Motion
