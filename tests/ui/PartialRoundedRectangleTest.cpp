#include "UiTestSupport.h"
#include "ui/PartialRoundedRectangle.h"

#include <QPainter>

namespace {
QList<QPointF> corners(const QPainterPath& path)
{
    // The end of every segment (a quarter arc is one cubic: its end is its third point),
    // without the start point that the last arc returns to.
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement || e.type == QPainterPath::LineToElement)
            points << QPointF(e.x, e.y);
        else if (e.type == QPainterPath::CurveToElement)
            points << QPointF(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
    }
    if (points.size() > 1 && points.last() == points.first())
        points.removeLast();
    return points;
}
} // namespace

TEST(PartialRoundedRectangleTest, OutlineRunsThroughTheThreeRoundedCornersAndTheSquareOne)
{
    const QPainterPath path = PartialRoundedRectangle(10).path(QRectF(0, 0, 100, 40));
    const QList<QPointF> expected = {{10, 0}, {90, 0}, {100, 10}, {100, 40}, {10, 40}, {0, 30}, {0, 10}};
    EXPECT_EQ(corners(path), expected);
    // The last arc ends back at the start, without an explicit close.
    EXPECT_EQ(path.currentPosition(), QPointF(10, 0));

    // Rounded corners leave their corner point out; the bottom-right one is filled.
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));
    EXPECT_FALSE(path.contains(QPointF(99.5, 0.5)));
    EXPECT_FALSE(path.contains(QPointF(0.5, 39.5)));
    EXPECT_TRUE(path.contains(QPointF(99.5, 39.5)));
    EXPECT_TRUE(path.contains(QPointF(50, 20)));
    // The arcs bulge outwards: the top-right arc passes 45° out of its centre.
    EXPECT_TRUE(path.contains(QPointF(90 + 6.5, 10 - 6.5)));
}

TEST(PartialRoundedRectangleTest, RadiusZeroIsAPlainRectangleAndBigRadiiAreNotClamped)
{
    const QPainterPath plain = PartialRoundedRectangle(0).path(QRectF(5, 5, 50, 20));
    EXPECT_EQ(plain.boundingRect(), QRectF(5, 5, 50, 20));
    EXPECT_TRUE(plain.contains(QPointF(5.2, 5.2)));
    EXPECT_TRUE(plain.contains(QPointF(54.8, 24.8)));

    // 30 in a 100 × 40 box: the left edge runs back down from the bottom-left arc's end (0, 10)
    // to the top-left arc's start (0, 30): the segments overlap rather than being clamped.
    const QPainterPath big = PartialRoundedRectangle(30).path(QRectF(0, 0, 100, 40));
    const QList<QPointF> expected = {{30, 0}, {70, 0}, {100, 30}, {100, 40}, {30, 40}, {0, 10}, {0, 30}};
    EXPECT_EQ(corners(big), expected);
}

TEST(PartialRoundedRectangleTest, UsableAsBackgroundAndMask)
{
    const PartialRoundedRectangle shape(10);
    QImage image(100, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillPath(shape.path(QRectF(0, 0, 100, 40)), Qt::red);
    painter.end();
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(98, 38), QColor(Qt::red));

    const QRegion mask = shape.mask(QRect(0, 0, 100, 40));
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(0, 39)));
    EXPECT_TRUE(mask.contains(QPoint(98, 38)));
    EXPECT_TRUE(mask.contains(QPoint(50, 20)));
}
