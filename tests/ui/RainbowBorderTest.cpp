#include "UiTestSupport.h"
#include "ui/GlowingRainbowBorderModifier.h"

#include <QApplication>
#include <QPainter>

namespace {
QImage layerImage(QSize size, qreal rotation, RotatingRainbowBorderModifier::Layer layer)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RotatingRainbowBorderModifier::paintLayer(painter, size, rotation, layer);
    return image;
}
} // namespace

class RainbowBorderTest : public LightAppearance {};

TEST_F(RainbowBorderTest, TurnsOnlyWhileShown)
{
    QWidget card;
    card.resize(200, 80);
    auto* border = new GlowingRainbowBorderModifier(&card, 10, 4, 1, 2);
    EXPECT_FALSE(border->isAnimating()) << "not on screen yet";
    card.show();
    QApplication::processEvents();
    EXPECT_TRUE(border->isAnimating());
    EXPECT_EQ(border->geometry(), card.rect());
    card.hide();
    EXPECT_FALSE(border->isAnimating()) << "a hidden border keeps no timer running";
    card.show();
    EXPECT_TRUE(border->isAnimating());

    // It follows the card's size and lies over it without taking clicks.
    card.resize(300, 90);
    EXPECT_EQ(border->geometry(), card.rect());
    EXPECT_TRUE(border->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(RainbowBorderTest, TheGlowLiesUnderTheSharpLine)
{
    QWidget card;
    GlowingRainbowBorderModifier border(&card, 10, 4, 1, 2);
    ASSERT_EQ(border.layers().size(), 2);
    EXPECT_EQ(border.layers().at(0).lineWidth, 1.5);
    EXPECT_EQ(border.layers().at(0).blurRadius, 2);
    EXPECT_EQ(border.layers().at(0).gradientScale, 2);
    EXPECT_EQ(border.layers().at(1).lineWidth, 1);
    EXPECT_EQ(border.layers().at(1).blurRadius, 0);
    EXPECT_EQ(border.animationDuration(), 4);
}

TEST_F(RainbowBorderTest, OnlyTheOutlineLetsColourThroughAndOneTurnComesBackToTheStart)
{
    const RotatingRainbowBorderModifier::Layer sharp{10, 8, 0, 2};
    const QImage start = layerImage({200, 60}, 0, sharp);
    // The stroke is centred on the bounds: 4 points of it fall inside the view.
    EXPECT_GT(qAlpha(start.pixel(100, 1)), 0);
    EXPECT_GT(qAlpha(start.pixel(100, 3)), 0);
    EXPECT_EQ(qAlpha(start.pixel(100, 5)), 0);
    EXPECT_EQ(qAlpha(start.pixel(100, 30)), 0);
    // Faint: the rainbow at 20 % opacity.
    EXPECT_LE(qAlpha(start.pixel(100, 1)), 52);

    // A very wide view still has colour along its whole outline at any angle.
    for (qreal angle : {0.0, 45.0, 90.0, 135.0}) {
        const QImage wide = layerImage({600, 40}, angle, sharp);
        for (QPoint p : {QPoint(1, 20), QPoint(598, 20), QPoint(300, 1), QPoint(300, 38), QPoint(5, 2)})
            EXPECT_GT(qAlpha(wide.pixel(p)), 0) << "angle " << angle << " at " << p.x() << "," << p.y();
    }

    // The colours move with the angle and are back after a full turn.
    const QImage quarter = layerImage({200, 60}, 90, sharp);
    const QImage full = layerImage({200, 60}, 360, sharp);
    EXPECT_NE(start.pixel(100, 1), quarter.pixel(100, 1));
    EXPECT_EQ(start.pixel(100, 1), full.pixel(100, 1));
    EXPECT_EQ(start.pixel(2, 30), full.pixel(2, 30));

    // A blurred outline spreads beyond the stroke.
    const QImage soft = layerImage({200, 60}, 0, {10, 2, 3, 2});
    EXPECT_GT(qAlpha(soft.pixel(100, 4)), 0);
    EXPECT_EQ(qAlpha(layerImage({200, 60}, 0, {10, 2, 0, 2}).pixel(100, 4)), 0);
}
