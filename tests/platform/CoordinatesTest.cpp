#include "support/FakeDesktop.h"

using namespace platform;

namespace {
// A 1440 × 900 primary screen and a 1920 × 1080 screen to its right, their top edges aligned
// (as Qt sees them). In screen coordinates (y up from the primary's bottom) the second
// screen reaches 180 points below the primary's bottom edge.
const QRectF primaryFrame(0, 0, 1440, 900);
const QRectF secondFrame(1440, -180, 1920, 1080);

QList<Screen> twoScreens()
{
    return {Screen{QStringLiteral("primary"), primaryFrame, QRectF(0, 0, 1440, 875), 2.0},
            Screen{QStringLiteral("second"), secondFrame, secondFrame, 1.0}};
}
} // namespace

TEST(PlatformCoordinates, ConversionTableWithTwoScreens)
{
    const CoordinateSpace space(QRectF(0, 0, 1440, 900)); // the primary at Qt's origin

    struct PointCase {
        const char* what;
        QPointF screen;
        QPointF qt;
    };
    const PointCase points[] = {
        {"primary bottom-left", {0, 0}, {0, 900}},
        {"primary top-left", {0, 900}, {0, 0}},
        {"second screen bottom-left", {1440, -180}, {1440, 1080}},
        {"second screen top-right", {3360, 900}, {3360, 0}},
    };
    for (const PointCase& c : points) {
        EXPECT_EQ(space.qtFromScreen(c.screen), c.qt) << c.what;
        EXPECT_EQ(space.screenFromQt(c.qt), c.screen) << c.what;
    }

    struct RectCase {
        const char* what;
        QRectF screen;
        QRectF qt;
    };
    const RectCase rects[] = {
        // A 600 × 600 panel centred on each screen.
        {"panel centred on the primary", {420, 150, 600, 600}, {420, 150, 600, 600}},
        {"panel centred on the second", {2100, 60, 600, 600}, {2100, 240, 600, 600}},
        {"the second screen itself", secondFrame, {1440, 0, 1920, 1080}},
    };
    for (const RectCase& c : rects) {
        EXPECT_EQ(space.qtFromScreen(c.screen), c.qt) << c.what;
        EXPECT_EQ(space.screenFromQt(c.qt), c.screen) << c.what;
    }

    // Text bounds from the accessibility service (y down from the primary's top).
    const QRectF selection(100, 100, 50, 20);
    EXPECT_EQ(space.screenFromAccessibility(selection), QRectF(100, 780, 50, 20));
    EXPECT_EQ(space.accessibilityFromScreen(QRectF(100, 780, 50, 20)), selection);
    EXPECT_EQ(space.qtFromAccessibility(selection), selection);
    const QRectF onSecond(2000, 1000, 80, 16); // below the primary's bottom edge
    EXPECT_EQ(space.screenFromAccessibility(onSecond), QRectF(2000, -116, 80, 16));
    EXPECT_EQ(space.qtFromScreen(space.screenFromAccessibility(onSecond)), onSecond);
}

TEST(PlatformCoordinates, PrimaryScreenAwayFromQtsOrigin)
{
    // The second screen sits to the LEFT of the primary, so Qt's origin is its top-left corner.
    const CoordinateSpace space(QRectF(1920, 0, 1440, 900));
    EXPECT_EQ(space.qtFromScreen(QPointF(0, 0)), QPointF(1920, 900));
    EXPECT_EQ(space.qtFromScreen(QPointF(-1920, 900)), QPointF(0, 0));
    EXPECT_EQ(space.qtFromAccessibility(QPointF(0, 0)), QPointF(1920, 0));
    EXPECT_EQ(space.accessibilityFromQt(QPointF(1920, 0)), QPointF(0, 0));
    const QRectF panel(-1500, 100, 600, 600);
    EXPECT_EQ(space.screenFromQt(space.qtFromScreen(panel)), panel);
    EXPECT_EQ(space.accessibilityFromQt(space.qtFromAccessibility(panel)), panel);
}

TEST_F(PlatformFake, ScreenUnderThePointerOnEdges)
{
    desktop->screens().setScreens(twoScreens());
    Screens& screens = current().screens();

    struct Case {
        const char* what;
        QPointF pointer;
        const char* expected; // nullptr: on no screen
    };
    const Case cases[] = {
        {"middle of the primary", {700, 450}, "primary"},
        {"left edge of the second belongs to it", {1440, 450}, "second"},
        {"top edge of the primary belongs to it", {10, 900}, "primary"},
        {"bottom edge of the primary does not", {10, 0}, nullptr},
        {"below the primary, beside the second", {10, -50}, nullptr},
        {"low part of the second", {2000, -100}, "second"},
        {"right of everything", {3360, 100}, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<Screen> screen = screens.screenContaining(c.pointer);
        if (c.expected) {
            ASSERT_TRUE(screen) << c.what;
            EXPECT_EQ(screen->name, QString::fromLatin1(c.expected)) << c.what;
        } else {
            EXPECT_FALSE(screen) << c.what;
        }
    }

    EXPECT_EQ(screens.mainScreen()->name, QStringLiteral("primary"));
    desktop->screens().setMainScreenIndex(1);
    EXPECT_EQ(screens.mainScreen()->name, QStringLiteral("second"));
    EXPECT_EQ(screens.coordinateSpace().qtFromScreen(QPointF(0, 0)), QPointF(0, 900));

    desktop->screens().setScreens({});
    EXPECT_FALSE(screens.mainScreen());
    EXPECT_FALSE(screens.screenContaining({700, 450}));
}
