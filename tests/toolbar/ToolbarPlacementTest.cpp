// Placing the toolbar beside a selection: pure geometry over given screens and pointer.
#include "toolbar/ToolbarPlacement.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

// A 1440 × 900 primary screen with a 25-point bar along its top and a 70-point dock below.
platform::Screen primary()
{
    // The visible frame runs from y 70 to 875, which cuts 70 points below and 25 above, so y grows
    // upward. The clamping cases in the origin test rest on these numbers.
    return {QStringLiteral("primary"), QRectF(0, 0, 1440, 900), QRectF(0, 70, 1440, 805), 1.0};
}

// A 1920 × 1080 screen to the right of the primary one, without panels.
platform::Screen secondary()
{
    return {QStringLiteral("secondary"), QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080), 1.0};
}

// The first listed screen becomes the main screen, or there is none when the list is empty. By
// default the only screen is the primary one.
ToolbarPlacement at(QPointF mouse, QList<platform::Screen> screens = {primary()})
{
    return ToolbarPlacement(screens, screens.isEmpty() ? std::nullopt : std::optional(screens.first()), mouse);
}

} // namespace

TEST(ToolbarPlacement, FlipRectMirrorsAboutThePrimaryScreensHeight)
{
    // The rect is mirrored about the main screen's height: y' = 900 − 380 − 20 = 500.
    EXPECT_EQ(at({}).flipRect(QRectF(100, 380, 300, 20)), QRectF(100, 500, 300, 20));
    // On a taller secondary screen listed second, the primary one still decides.
    EXPECT_EQ(at({}, {primary(), secondary()}).flipRect(QRectF(0, 0, 10, 10)), QRectF(0, 890, 10, 10));
    // With no screen there is no height to mirror about, so the rect comes back unchanged.
    EXPECT_EQ(at({}, {}).flipRect(QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
}

TEST(ToolbarPlacement, AnchorFollowsTheSelectionOrThePointer)
{
    // The selection (100, 500)-(400, 520) in screen coordinates, midY 510.
    const QRectF selection(100, 500, 300, 20);
    // Each case holds the pointer and what toolbarAnchor receives, along with the expected point,
    // side and gap.
    struct Case {
        const char* name;
        QPointF mouse;
        std::optional<QRectF> rect;
        bool isByMouse;
        std::optional<bool> isScrollingUpward;
        ToolbarAnchor expected;
    };
    // A pointer inside the selection snaps the anchor y to the edge on its side of midY, and the
    // drag direction is ignored. A pointer less than 40 points outside becomes the anchor itself,
    // with gap 10. Otherwise the gap is 20, and the panel goes below unless the drag was upward.
    const Case cases[] = {
        {"released in the upper half", {380, 515}, selection, true, false, {{380, 520}, false, 10}},
        {"released in the lower half", {380, 505}, selection, true, true, {{380, 500}, true, 10}},
        {"exactly at the middle goes below", {200, 510}, selection, true, false, {{200, 500}, true, 10}},
        {"above the top edge within 40", {200, 550}, selection, true, false, {{200, 550}, false, 10}},
        {"39.9 below the bottom edge is near", {200, 460.1}, selection, true, false, {{200, 460.1}, true, 10}},
        {"exactly 40 outside is not near", {200, 460}, selection, true, false, {{200, 460}, true, 20}},
        {"40 to the right, upward drag", {440, 510}, selection, true, true, {{440, 510}, false, 20}},
        {"keyboard selection", {600, 300}, selection, false, false, {{600, 300}, true, 20}},
        {"mouse selection without bounds, upward", {600, 300}, std::nullopt, true, true, {{600, 300}, false, 20}},
        {"mouse selection without bounds, no direction", {600, 300}, std::nullopt, true, std::nullopt,
         {{600, 300}, true, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolbarAnchor anchor = at(c.mouse).toolbarAnchor(c.rect, c.isByMouse, c.isScrollingUpward);
        // Coordinates are compared one at a time within a few ULPs, since 460.1 is not exact in
        // binary.
        EXPECT_DOUBLE_EQ(anchor.point.x(), c.expected.point.x());
        EXPECT_DOUBLE_EQ(anchor.point.y(), c.expected.point.y());
        EXPECT_EQ(anchor.placeBelow, c.expected.placeBelow);
        // Gap 10 marks an anchor on or near the selection, and gap 20 any other anchor.
        EXPECT_EQ(anchor.gap, c.expected.gap);
    }
}

TEST(ToolbarPlacement, OriginIsBesideTheAnchorAndInsideTheVisibleFrame)
{
    // Selections are given in accessibility coordinates (y down), as the desktop reports them:
    // (100, 380, 300, 20) is (100, 500, 300, 20) on the 900-point primary screen.
    const QRectF bounds(100, 380, 300, 20);
    const QSizeF panel(200, 32);
    struct Case {
        const char* name;
        QPointF mouse;
        std::optional<QRectF> textBounds;
        bool isByMouse;
        std::optional<bool> isScrollingUpward;
        QList<platform::Screen> screens;
        QPointF expected;
    };
    // The 200 × 32 panel is centred on the anchor x and set gap away from it. Above (380, 520) it
    // lands at (280, 530). Below (380, 500) it lands at y 500 − 10 − 32 = 458. For a keyboard
    // pointer at (600, 300) it lands at (500, 300 − 20 − 32 = 248).
    const Case cases[] = {
        {"above the selection", {380, 515}, bounds, true, false, {primary()}, {280, 530}},
        {"below the selection", {380, 505}, bounds, true, false, {primary()}, {280, 458}},
        {"below a keyboard selection's pointer", {600, 300}, bounds, false, false, {primary()}, {500, 248}},
        {"leaving on the right is moved left", {1430, 300}, std::nullopt, false, false, {primary()}, {1240, 248}},
        {"leaving on the left is moved right", {20, 300}, std::nullopt, false, false, {primary()}, {0, 248}},
        {"going under the dock is lifted", {600, 90}, std::nullopt, false, false, {primary()}, {500, 70}},
        {"going under the top bar is lowered", {600, 860}, std::nullopt, false, true, {primary()}, {500, 843}},
        {"on a secondary screen, clamped into it", {1450, 1075}, std::nullopt, false, true,
         {primary(), secondary()}, {1440, 1048}},
        {"pointer on no screen: the main screen", {-500, 300}, std::nullopt, false, false,
         {primary(), secondary()}, {0, 248}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame is then clamped into the visible frame of the screen under the pointer. 1330 +
        // 200 passes 1440, so x becomes 1240. y 90 − 52 = 38 is lifted to 70. 880 + 32 passes 875,
        // so y becomes 843. A pointer off every screen uses the main screen.
        const std::optional<QPointF> origin =
            at(c.mouse, c.screens).toolbarOrigin(panel, c.textBounds, c.isByMouse, c.isScrollingUpward);
        // Every case has a screen, so an origin must come back.
        ASSERT_TRUE(origin.has_value());
        EXPECT_DOUBLE_EQ(origin->x(), c.expected.x());
        EXPECT_DOUBLE_EQ(origin->y(), c.expected.y());
    }
}

TEST(ToolbarPlacement, WithoutAnyScreenThePanelStaysWhereItIs)
{
    // With no screen to clamp into, no origin is computed.
    EXPECT_FALSE(at({10, 10}, {}).toolbarOrigin({200, 32}, std::nullopt, false, false).has_value());
}

TEST(ToolbarPlacement, PointerOnNoScreenWithoutMainScreenUsesTheFirst)
{
    // The placement is built directly, because at() would make the first screen the main one. Here
    // there is no main screen and the pointer lies on neither screen, so screenFor falls back to
    // the first screen listed.
    const ToolbarPlacement placement({primary(), secondary()}, std::nullopt, QPointF(-50, -50));
    const std::optional<platform::Screen> screen = placement.screenFor({-50, -50});
    ASSERT_TRUE(screen.has_value());
    EXPECT_EQ(screen->name, QStringLiteral("primary"));
}
