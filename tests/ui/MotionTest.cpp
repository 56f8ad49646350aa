/*
 * Checks Motion's spring curves against the damped-spring formulas, and checks the fixed animation
 * presets used by the views. `peak` samples an easing curve at 1001 even steps from 0 to 1 to find
 * how far it overshoots.
 */
#include "ui/Motion.h"

#include <gtest/gtest.h>

namespace {

// The highest value the curve reaches on its way (sampled).
double peak(const QEasingCurve& curve)
{
    double most = 0;
    for (int i = 0; i <= 1000; ++i)
        most = std::max(most, curve.valueForProgress(i / 1000.0));
    return most;
}

} // namespace

TEST(MotionTest, SpringsSettleInTheSpringsTimeWithTheSpringsOvershoot)
{
    struct Case {
        double response;
        double damping;
        // Worked: at 0.3 / 0.825, 2π·0.825 / 0.3 ≈ 17.28, and 4 / 17.28 ≈ 0.2315 s, which is 232
        // ms. At 0.55 / 1.0 the result is 4·0.55 / 2π ≈ 350 ms.
        int durationMs;    // 4 / (damping * 2pi / response)
        // Worked: at damping 0.6, e^(−π·0.6 / 0.8) ≈ 0.095. At 0.825 the result is about 0.010,
        // under 2 %, so the expected overshoot is 0.
        double overshoot;  // e^(-pi damping / sqrt(1 - damping^2)), none when under 2 %
    };
    for (const Case& c : {Case{0.3, 0.825, 232, 0}, Case{0.3, 0.6, 318, 0.095}, Case{0.5, 0.5, 637, 0.163},
                          Case{0.55, 1.0, 350, 0}}) {
        SCOPED_TRACE(testing::Message() << c.response << " / " << c.damping);
        const Motion::Curve curve = Motion::spring(c.response, c.damping);
        EXPECT_NEAR(curve.durationMs, c.durationMs, 1);
        // The 0.005 tolerance absorbs the error from sampling at 1001 points.
        EXPECT_NEAR(peak(curve.easing), 1 + c.overshoot, 0.005);
        EXPECT_DOUBLE_EQ(curve.easing.valueForProgress(0), 0);
        EXPECT_NEAR(curve.easing.valueForProgress(1), 1, 1e-9);
    }
}

TEST(MotionTest, TheViewsAnimations)
{
    EXPECT_EQ(Motion::hoverPlate().durationMs, 200);
    EXPECT_EQ(Motion::hoverPlate().easing.type(), QEasingCurve::InOutQuad);
    EXPECT_EQ(Motion::iconFadeIn().durationMs, 500);
    EXPECT_EQ(Motion::pageTransition().easing.type(), QEasingCurve::InOutQuad);
    // The scroll button is expected to reuse the 0.3 / 0.825 spring.
    EXPECT_EQ(Motion::scrollToBottomButton().durationMs, Motion::spring(0.3, 0.825).durationMs);
    EXPECT_EQ(Motion::copyPress().easing.type(), QEasingCurve::OutBack);
}
