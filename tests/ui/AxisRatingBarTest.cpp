/*
 * Tests AxisRatingBar, whose value is bound through a getter and setter to the fixture's value
 * field, with grey empty stars and accent-coloured filled stars. The tests cover the feedback
 * preset's geometry and location-to-value mapping, stepping for each fill mode, the vertical axis,
 * dragging and its posted writes, the disabled state, values past the range, and animating only
 * while shown. Each make() builds a fresh bar in a 200×200 host, and tap() presses, releases and
 * processes events before reading the written value.
 */
#include "UiTestSupport.h"
#include "ui/AxisRatingBar.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {
// Starts from the feedback preset and clears its animation, so a refresh shows the new value at
// once.
ARConstant with(ARFillMode fill, ARValueMode value, ARAxisMode axis = ARAxisMode::horizontal)
{
    ARConstant constant = ARConstant::feedback();
    constant.fillMode = fill;
    constant.valueMode = value;
    constant.axisMode = axis;
    constant.animation.reset();
    return constant;
}
} // namespace

class AxisRatingBarTest : public LightAppearance {
protected:
    // Reassigning host destroys the previous Host before the new bar is used.
    AxisRatingBar* make(ARConstant constant, double initial = 3.0)
    {
        value = initial;
        bar = new AxisRatingBar({[this] { return value; }, [this](const double& v) { value = v; }}, constant,
                                AxisRatingBar::star(5, 1, [] { return KitColor::gray(); }),
                                AxisRatingBar::star(5, 1, [] { return NamedColor::themeColor(); }));
        host = std::make_unique<Host>(bar, QSize(200, 200));
        QApplication::processEvents();
        return bar;
    }
    // A tap at a point along the bar (across the middle of the other axis).
    double tap(double along)
    {
        const bool horizontal = bar->constant().axisMode == ARAxisMode::horizontal;
        const QPoint point = horizontal ? QPoint(int(along), bar->height() / 2) : QPoint(bar->width() / 2, int(along));
        QTest::mousePress(bar, Qt::LeftButton, {}, point);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, point);
        QApplication::processEvents();
        return value;
    }
    double value = 0;
    AxisRatingBar* bar = nullptr;
    std::unique_ptr<Host> host;
};

TEST_F(AxisRatingBarTest, TheFeedbackBarsSettings)
{
    make(ARConstant::feedback());
    // The feedback bar is 130 long and 20 across; sample points in later tests step 26 pixels per
    // star.
    EXPECT_EQ(bar->totalLength(), 130);
    EXPECT_EQ(bar->size(), QSize(130, 20));
    // The worked example: half steps in items.
    const std::pair<double, double> cases[] = {{10, 0}, {12, 0.5}, {60, 2.5}, {125, 5}, {-5, 0}, {140, 5}};
    // These cases fit eleven half-star buckets over 130 pixels: x 60 gives 60 × 11 / 130 ≈ 5.07,
    // so bucket 5, which is 2.5 stars. Points outside the bar clamp to 0 or 5.
    for (auto [x, expected] : cases)
        EXPECT_DOUBLE_EQ(bar->valueForLocation({x, 10}), expected) << "x " << x;
}

TEST_F(AxisRatingBarTest, EachFillModeSteppedAtTheEndsTheMiddleAndOutside)
{
    struct Case {
        ARFillMode fill;
        ARValueMode mode;
        double along;
        double expected;
    };
    // The expected values fit floor(along × buckets / 130), with 6 buckets for full and 11 for
    // half. For example, full at 65 gives 3 stars, or 3 / 5 = 0.6 as a ratio; half at 65 gives
    // 5.5, so 5 buckets, which is 2.5 stars.
    const Case cases[] = {
        // Whole items: six equal buckets of T.
        {ARFillMode::full, ARValueMode::point, 1, 0},
        {ARFillMode::full, ARValueMode::point, 20, 0},
        {ARFillMode::full, ARValueMode::point, 22, 1},
        {ARFillMode::full, ARValueMode::point, 65, 3},
        {ARFillMode::full, ARValueMode::point, 129, 5},
        {ARFillMode::full, ARValueMode::point, -30, 0},
        {ARFillMode::full, ARValueMode::point, 180, 5},
        {ARFillMode::full, ARValueMode::ratio, 65, 0.6},
        // Half items: eleven buckets.
        {ARFillMode::half, ARValueMode::point, 1, 0},
        {ARFillMode::half, ARValueMode::point, 65, 2.5},
        {ARFillMode::half, ARValueMode::point, 129, 5},
        {ARFillMode::half, ARValueMode::ratio, 60, 0.5},
        {ARFillMode::half, ARValueMode::ratio, 180, 1},
        // Continuous.
        {ARFillMode::precise, ARValueMode::ratio, 13, 0.1},
        {ARFillMode::precise, ARValueMode::ratio, 65, 0.5},
        {ARFillMode::precise, ARValueMode::ratio, -1, 0},
        {ARFillMode::precise, ARValueMode::ratio, 131, 1},
        {ARFillMode::precise, ARValueMode::point, 65, 2.5},
    };
    // Each case builds its own bar so no value carries over from the previous case.
    for (const Case& c : cases) {
        make(with(c.fill, c.mode));
        EXPECT_NEAR(tap(c.along), c.expected, 1e-9)
            << "fill " << int(c.fill) << " value mode " << int(c.mode) << " at " << c.along;
    }
}

TEST_F(AxisRatingBarTest, TheVerticalBarFillsFromTheBottom)
{
    make(with(ARFillMode::precise, ARValueMode::ratio, ARAxisMode::vertical));
    EXPECT_EQ(bar->size(), QSize(20, 130));
    // The vertical bar is measured from the bottom: y 130 maps to 0 and y 0 maps to 1, so a tap at
    // 39 gives 1 − 39 / 130 = 0.7.
    EXPECT_NEAR(bar->valueForLocation({10, 130}), 0, 1e-9);
    EXPECT_NEAR(bar->valueForLocation({10, 0}), 1, 1e-9);
    EXPECT_NEAR(tap(39), 0.7, 1e-9);
    EXPECT_NEAR(tap(200), 0, 1e-9) << "below the bar";
    // Filled from the bottom: the lowest star in the accent colour, the top one grey.
    value = 0.2;
    // A value of 0.2 fills only the bottom star; samples sit 13 pixels inside each end.
    bar->refresh();
    EXPECT_TRUE(near(sample(bar, QPoint(10, 130 - 13)), NamedColor::themeColor(), 40));
    EXPECT_TRUE(near(sample(bar, QPoint(10, 13)), KitColor::gray(), 40));
}

TEST_F(AxisRatingBarTest, DraggingWritesEveryStepInOrderAndEndsWhereReleased)
{
    make(ARConstant::feedback());
    // The spy records every valueChanged signal in the order it was emitted.
    QSignalSpy changes(bar, &AxisRatingBar::valueChanged);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(12, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 10), bar->mapToGlobal(QPointF(60, 10)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(bar, &move);
    QMouseEvent beyond(QEvent::MouseMove, QPointF(300, 10), bar->mapToGlobal(QPointF(300, 10)), Qt::NoButton,
                       Qt::LeftButton, {});
    QApplication::sendEvent(bar, &beyond);
    // Until events are processed the bound value still holds its start value of 3.
    EXPECT_EQ(value, 3.0) << "writes are posted, not made inside the event";
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(300, 10));
    QApplication::processEvents();
    QList<double> written;
    for (const auto& args : changes)
        written << args.at(0).toDouble();
    // Press, both moves and the release each write once, giving 0.5, 2.5, 5, 5; points past the
    // end clamp to 5.
    EXPECT_EQ(written, (QList<double>{0.5, 2.5, 5, 5}));
    EXPECT_EQ(value, 5);

    // Back past the start.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(100, 10));
    // Releasing left of the bar clamps to 0, whatever the press at 100 wrote first.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(-40, 10));
    QApplication::processEvents();
    EXPECT_EQ(value, 0);
}

TEST_F(AxisRatingBarTest, ADisabledBarShowsButTakesNoInput)
{
    ARConstant constant = ARConstant::feedback();
    constant.disabled = true;
    make(constant, 2.5);
    // The tap is ignored and the value stays 2.5.
    EXPECT_EQ(tap(125), 2.5);
    // Two and a half stars in the accent colour: the third star's left half only.
    EXPECT_TRUE(near(sample(bar, QPoint(13, 12)), NamedColor::themeColor(), 40));
    // The third star starts at 52: x 61 lies in its filled left half and x 69 in its grey right
    // half, and the wider tolerance allows for anti-aliasing near the split.
    EXPECT_TRUE(near(sample(bar, QPoint(26 * 2 + 9, 12)), NamedColor::themeColor(), 60));
    EXPECT_TRUE(near(sample(bar, QPoint(26 * 2 + 17, 12)), KitColor::gray(), 60));
    EXPECT_TRUE(near(sample(bar, QPoint(26 * 4 + 13, 12)), KitColor::gray(), 40));
}

TEST_F(AxisRatingBarTest, AValueBeyondTheRangeShowsAFullBarAndStaysUntilTouched)
{
    make(with(ARFillMode::half, ARValueMode::point), 7);
    // 7 over 5 items gives a shown fraction of 1.4. The bound value itself is left at 7 until a
    // tap writes a new one.
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 1.4);
    EXPECT_TRUE(near(sample(bar, QPoint(26 * 4 + 13, 12)), NamedColor::themeColor(), 40));
    EXPECT_EQ(value, 7);
    tap(60);
    EXPECT_EQ(value, 2.5);
}

TEST_F(AxisRatingBarTest, TheAnimationRunsOnlyWhileShown)
{
    make(ARConstant::feedback());
    value = 1;
    bar->refresh();
    // A refresh while shown starts an animation toward 1 / 5.
    EXPECT_TRUE(bar->isAnimating());
    host->hide();
    // Hiding stops the animation and jumps the shown fraction straight to the target, 0.2.
    EXPECT_FALSE(bar->isAnimating()) << "a hidden bar keeps no animation running";
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 0.2);
    value = 4;
    // A refresh while hidden applies 4 / 5 = 0.8 at once, without animating.
    bar->refresh();
    EXPECT_FALSE(bar->isAnimating());
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 0.8);
}
