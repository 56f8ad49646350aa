/*
 * Tests several small views and effects: LevelTag's word and tint for a level string,
 * PageTabView's page building, selection and centring, ARStar's vertex count and path, the
 * Neumorphic palette under the desktop appearance and a forced scheme, and the soft inner and
 * outer shadow effects. Widget checks grab or render real pixels and compare colours with a
 * tolerance; the shadow checks render the same hosts at pixel ratios 1 and 2 to show that offset,
 * depth and blur stay in points.
 */
#include "UiTestSupport.h"
#include "ui/ARStar.h"
#include "ui/LevelTag.h"
#include "ui/Neumorphic.h"
#include "ui/PageTabView.h"
#include "ui/SoftInnerShadowViewModifier.h"
#include "ui/SoftOuterShadowViewModifier.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

class LevelTagTest : public LightAppearance {};

TEST_F(LevelTagTest, OnlyTheExactWordIsAdvanced)
{
    // Only the exact lowercase word "advanced" gives Advanced and purple; other casing, an empty
    // string and any other word give Basic and green.
    struct Case {
        QString level;
        QString text;
        bool advanced;
    };
    for (const Case& c : {Case{"advanced", "Advanced", true}, Case{"Advanced", "Basic", false},
                          Case{"ADVANCED", "Basic", false}, Case{"", "Basic", false}, Case{"basic", "Basic", false}}) {
        LevelTag tag(c.level);
        EXPECT_EQ(tag.text(), c.text) << c.level.toStdString();
        EXPECT_EQ(tag.tint(), c.advanced ? KitColor::purple() : KitColor::green()) << c.level.toStdString();
    }
}

TEST_F(LevelTagTest, SizeAndColours)
{
    auto* tag = new LevelTag("advanced");
    QFont font = tag->font();
    // At an 8-pixel font the hint is the text's advance plus 12 in width and the font height plus
    // 4 in height.
    font.setPixelSize(8);
    const QFontMetrics metrics(font);
    EXPECT_EQ(tag->sizeHint(), QSize(metrics.horizontalAdvance("Advanced") + 12, metrics.height() + 4));

    Host host(tag, tag->sizeHint());
    QApplication::processEvents();
    // Inside, away from the text: the tint at 20 % over white.
    const QImage image = host.grab().toImage();
    // Four pixels in, the left padding, shows only the background: purple at 20 % over white,
    // within a tolerance of 40.
    EXPECT_TRUE(near(image.pixelColor(4, tag->height() / 2), over(KitColor::purple(0.2), Qt::white), 40));
    // The corners are cut by the capsule.
    EXPECT_TRUE(near(image.pixelColor(0, 0), Qt::white, 10));
}

TEST(PageTabViewTest, ShowsOnlyThePageAtTheIndex)
{
    PageTabView view;
    QStringList made;
    view.setData<QString>({"one", "two", "three"}, [&](const QString& text) {
        made << text;
        return new QLabel(text);
    });
    EXPECT_EQ(static_cast<QLabel*>(view.currentPage())->text(), "one");
    view.setSelectionIndex(1);
    ASSERT_TRUE(view.currentPage());
    EXPECT_EQ(static_cast<QLabel*>(view.currentPage())->text(), "two");
    view.setSelectionIndex(2);
    EXPECT_EQ(static_cast<QLabel*>(view.currentPage())->text(), "three");
    // Pages are made as children of the view.
    EXPECT_EQ(view.findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size() >= 1, true);

    // Outside the list: nothing.
    for (int index : {-1, 3}) {
        view.setSelectionIndex(index);
        EXPECT_EQ(view.currentPage(), nullptr) << index;
    }
    // A new list is matched by position.
    view.setSelectionIndex(0);
    // The index stays 0 across the new list, so the one-item list still has a page there; the
    // empty list does not.
    view.setData<QString>({"uno"}, [](const QString& text) { return new QLabel(text); });
    EXPECT_EQ(static_cast<QLabel*>(view.currentPage())->text(), "uno");
    view.setData<QString>({}, [](const QString& text) { return new QLabel(text); });
    EXPECT_EQ(view.currentPage(), nullptr);
}

TEST(PageTabViewTest, PageIsCentredUnlessItExpands)
{
    PageTabView view;
    view.resize(300, 200);
    // Page 1 expands horizontally but keeps its preferred height; page 0 keeps its preferred size
    // both ways.
    view.setPages(2, [](int index) {
        auto* page = new QLabel(QStringLiteral("page"));
        if (index == 1)
            page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return page;
    });
    view.show();
    QApplication::processEvents();
    QWidget* fixed = view.currentPage();
    // The fixed page keeps its hint width and sits centred across the 300 width.
    EXPECT_LT(fixed->width(), 300);
    EXPECT_EQ(fixed->geometry().center().x(), view.rect().center().x());

    view.setSelectionIndex(1);
    QApplication::processEvents();
    QWidget* wide = view.currentPage();
    EXPECT_EQ(wide->width(), 300);
    EXPECT_LT(wide->height(), 200); // still centred up and down
    EXPECT_NEAR(wide->geometry().center().y(), view.rect().center().y(), 1);
}

TEST(ARStarTest, VerticesAndPlacement)
{
    // Two vertices per tip: 5 tips give 10, 2.5 gives 6 and no tips give none.
    EXPECT_EQ(ARStar::vertexCount(5), 10);
    EXPECT_EQ(ARStar::vertexCount(2.5), 6);
    EXPECT_EQ(ARStar::vertexCount(0), 0);

    const QPainterPath star = ARStar(5, 1).path(QRectF(0, 0, 20, 20));
    // Move, nine lines (the first vertex repeats the start point), and the closing line.
    EXPECT_EQ(star.elementCount(), 11);
    EXPECT_EQ(star.elementAt(10).x, star.elementAt(0).x);
    EXPECT_EQ(star.elementAt(10).y, star.elementAt(0).y);
    // The top tip lies on the centre line, shifted down by (ry - 0.809 ry) / 2 + ry.
    const QPointF top(star.elementAt(0).x, star.elementAt(0).y);
    EXPECT_NEAR(top.x(), 10, 1e-9);
    // Expected y is 10 × 1.0955 − 10 = 0.955, half of 10 − 8.09 below the top of the 20-high box.
    EXPECT_NEAR(top.y(), -10 + 10 * 1.0955, 1e-3);
    // Equal gaps above and below.
    const QRectF bounds = star.boundingRect();
    // The downward shift centres the star: its top gap equals its bottom gap.
    EXPECT_NEAR(bounds.top(), 20 - bounds.bottom(), 1e-3);

    // No tips: a single closed point.
    const QPainterPath none = ARStar(0, 1).path(QRectF(0, 0, 20, 20));
    EXPECT_EQ(none.elementCount(), 1);
}

TEST(NeumorphicTest, PaletteFollowsTheAppearanceUnlessForced)
{
    // Greys have equal channels, so one helper covers each of them.
    auto grey = [](double g) { return Neumorphic::rgb(g, g, g); };
    Appearances::overrideForTesting(Appearance::dark);
    EXPECT_EQ(Neumorphic::main(), Neumorphic::rgb(0.188, 0.192, 0.208));
    EXPECT_EQ(Neumorphic::darkShadow(), grey(0.137));
    EXPECT_EQ(Neumorphic::lightShadow(), grey(0.3));
    EXPECT_EQ(Neumorphic::secondary(), grey(0.91));
    Appearances::overrideForTesting(Appearance::light);
    EXPECT_EQ(Neumorphic::main(), Neumorphic::rgb(0.925, 0.941, 0.953));
    EXPECT_EQ(Neumorphic::darkShadow(), grey(0.9));
    EXPECT_EQ(Neumorphic::lightShadow(), Neumorphic::darkShadow());
    EXPECT_EQ(Neumorphic::secondary(), Neumorphic::rgb(0.482, 0.502, 0.549));

    // A forced scheme wins over the desktop appearance. Both are reset at the end, so later tests
    // see the automatic scheme and no override; EXPECT failures do not stop the test before those
    // resets.
    NeumorphicKit::setColorSchemeType(NeumorphicKit::ColorSchemeType::dark);
    EXPECT_EQ(Neumorphic::main(), Neumorphic::rgb(0.188, 0.192, 0.208)) << "forced dark in a light desktop";
    NeumorphicKit::setColorSchemeType(NeumorphicKit::ColorSchemeType::automatic);
    Appearances::overrideForTesting(std::nullopt);
}

namespace {
// Shape callback for the inner shadow: the plain rectangle of the given bounds.
QPainterPath rectShape(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}
int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}
} // namespace

TEST(SoftInnerShadowTest, CrescentsLieInsideAlongTheirEdges)
{
    // Dark colour black, light colour white, spread 0.5 and a last value of 0.
    SoftInnerShadowViewModifier effect(rectShape, [] { return QColor(Qt::black); }, [] { return QColor(Qt::white); },
                                       0.5, 0);
    // 100 × 40, spread 0.5: depth 10.
    EXPECT_DOUBLE_EQ(effect.depth({100, 40}), 10);
    const QImage image = effect.shadowImage({100, 40});
    // Dark band along the top and left, light along the bottom and right, none in the middle.
    EXPECT_EQ(image.pixelColor(50, 3), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(3, 20), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(50, 36), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(96, 20), QColor(Qt::white));
    EXPECT_EQ(alphaAt(image, 50, 20), 0);

    // The depth is a fraction of half the shorter side, with the spread clamped to 0 … 1.
    SoftInnerShadowViewModifier small(rectShape, [] { return QColor(Qt::black); }, [] { return QColor(Qt::white); },
                                      0.06, 0.2);
    // 0.06 × 20 = 1.2; the last value of 0.2 does not change the depth.
    EXPECT_NEAR(small.depth({100, 40}), 1.2, 1e-9);
    SoftInnerShadowViewModifier wide(rectShape, [] { return QColor(Qt::black); }, [] { return QColor(Qt::white); },
                                     1.5, 0);
    // A spread of 1.5 is clamped to 1, giving the full 20.
    EXPECT_DOUBLE_EQ(wide.depth({100, 40}), 20);
    SoftInnerShadowViewModifier none(rectShape, [] { return QColor(Qt::black); }, [] { return QColor(Qt::white); },
                                     -1, 2);
    // A spread of −1 is clamped to 0, so no depth at all.
    EXPECT_DOUBLE_EQ(none.depth({100, 40}), 0);
    const QImage empty = none.shadowImage({100, 40});
    int visible = 0;
    // Alpha up to 8 is allowed, so faint stray pixels do not count as a crescent.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            visible += alphaAt(empty, x, y) > 8;
    EXPECT_EQ(visible, 0) << "no depth, no crescent";
}

TEST(SoftOuterShadowTest, DarkShadowBottomRightLightShadowTopLeft)
{
    // Host and view share the same grey, so only the shadows differ from the background.
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    host.setPalette(palette);
    host.resize(120, 120);
    auto* view = new QLabel(&host);
    view->setAutoFillBackground(true);
    QPalette viewPalette = view->palette();
    viewPalette.setColor(QPalette::Window, QColor(128, 128, 128));
    view->setPalette(viewPalette);
    view->setGeometry(40, 40, 40, 40);
    view->setGraphicsEffect(
        new SoftOuterShadowViewModifier([] { return QColor(Qt::black); }, [] { return QColor(Qt::white); }, 6, 2));
    host.show();
    QApplication::processEvents();
    const QImage image = host.grab().toImage();
    // Beyond the bottom-right corner it is darker than the background; beyond the top-left, lighter.
    EXPECT_LT(image.pixelColor(83, 83).lightness(), 100);
    EXPECT_GT(image.pixelColor(36, 36).lightness(), 156);
}

// Both shadows look the same at twice the pixel density: the view keeps its size and place,
// and offset, depth and blur stay in points.
TEST(SoftShadowsTest, SameLookAtAnyPixelDensity)
{
    const auto render = [](QWidget& host, qreal ratio) {
        // The image keeps the host's size in points but has ratio × as many pixels, so pixel
        // positions are points times the ratio.
        QImage image((QSizeF(host.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        host.render(&image);
        return image;
    };
    const auto at = [](const QImage& image, qreal x, qreal y) {
        const qreal r = image.devicePixelRatio();
        return image.pixelColor(int(x * r), int(y * r));
    };
    const auto solid = [](QWidget* parent, QRect geometry, QColor color) {
        auto* view = new QWidget(parent);
        view->setAutoFillBackground(true);
        QPalette p = view->palette();
        p.setColor(QPalette::Window, color);
        view->setPalette(p);
        view->setGeometry(geometry);
        return view;
    };

    QWidget outerHost;
    outerHost.resize(120, 120);
    solid(&outerHost, outerHost.rect(), QColor(128, 128, 128));
    // A red view stands out from the grey around it, so a shrunk frame or a covered edge would
    // show.
    QWidget* raised = solid(&outerHost, {40, 40, 40, 40}, QColor(200, 40, 40));
    raised->setGraphicsEffect(
        new SoftOuterShadowViewModifier([] { return QColor(Qt::black); }, [] { return QColor(Qt::white); }, 6, 2));

    QWidget innerHost;
    innerHost.resize(120, 120);
    // The pressed view spans 20 to 100, so 10 points of depth reach from 20 to 30 along the top
    // and left.
    QWidget* pressed = solid(&innerHost, {20, 20, 80, 80}, QColor(128, 128, 128));
    pressed->setGraphicsEffect(new SoftInnerShadowViewModifier(rectShape, [] { return QColor(Qt::black); },
                                                               [] { return QColor(Qt::white); }, 0.25, 0));
    outerHost.show();
    innerHost.show();
    QApplication::processEvents();

    for (qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage outer = render(outerHost, ratio);
        // The view fills its whole frame, not a shrunk part of it.
        for (QPointF p : {QPointF(41, 41), QPointF(78, 78), QPointF(60, 60)})
            EXPECT_EQ(at(outer, p.x(), p.y()), QColor(200, 40, 40)) << p.x() << "," << p.y();
        EXPECT_LT(at(outer, 84, 84).lightness(), 100) << "dark shadow 6 points down and to the right";
        EXPECT_GT(at(outer, 36, 36).lightness(), 156) << "light shadow 6 points up and to the left";
        // (110, 20) is far beyond the raised view's reach plus the offset of 6.
        EXPECT_EQ(at(outer, 110, 20), QColor(128, 128, 128)) << "nothing reaches this far";

        const QImage inner = render(innerHost, ratio);
        // Depth 0.25 × 40 = 10 points: dark along the top and left, light along the bottom and right.
        EXPECT_EQ(at(inner, 60, 24), QColor(Qt::black));
        EXPECT_EQ(at(inner, 24, 60), QColor(Qt::black));
        EXPECT_EQ(at(inner, 60, 96), QColor(Qt::white));
        EXPECT_EQ(at(inner, 96, 60), QColor(Qt::white));
        EXPECT_EQ(at(inner, 60, 60), QColor(128, 128, 128));
        EXPECT_EQ(at(inner, 60, 32), QColor(128, 128, 128)) << "no deeper than 10 points";
    }

    // Point for point, twice the density shows what the ratio of 1 shows: same places, same
    // spread of the blur (each point's 2 × 2 pixels averaged).
    for (QWidget* host : {&outerHost, &innerHost}) {
        const QImage single = render(*host, 1);
        const QImage dense = render(*host, 2);
        int differing = 0;
        for (int y = 0; y < host->height(); ++y) {
            for (int x = 0; x < host->width(); ++x) {
                int sum = 0;
                for (QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
                    sum += qGray(dense.pixel(2 * x + d.x(), 2 * y + d.y()));
                differing += std::abs(sum / 4 - qGray(single.pixel(x, y))) > 24;
            }
        }
        // Fewer than 1 % of points, under 144 of the 14,400, may differ by more than 24 grey
        // levels.
        EXPECT_LT(differing, host->width() * host->height() / 100) << (host == &outerHost ? "outer" : "inner");
    }
}
