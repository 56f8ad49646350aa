#include "UiTestSupport.h"
#include "ui/GlowingRainbowBorderModifier.h"
#include "ui/ImageBlur.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {
// One layer around a `size` view, on an image with room for the outer half of the stroke and
// the glow: the view's bounds start at (margin, margin).
constexpr int margin = 20;
QImage layerImage(QSize size, qreal rotation, RotatingRainbowBorderModifier::Layer layer, qreal ratio = 1)
{
    QImage image((QSizeF(size + QSize(2 * margin, 2 * margin)) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RotatingRainbowBorderModifier::paintLayer(painter, QRectF(QPointF(margin, margin), QSizeF(size)), rotation, layer);
    return image;
}
} // namespace

class RainbowBorderTest : public LightAppearance {};

TEST_F(RainbowBorderTest, TurnsOnlyWhileShown)
{
    QWidget window;
    window.resize(400, 200);
    auto* card = new QWidget(&window);
    card->setGeometry(30, 40, 200, 80);
    auto* border = new GlowingRainbowBorderModifier(card, 10, 4, 1, 2);
    EXPECT_FALSE(border->isAnimating()) << "not on screen yet";
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(border->isAnimating());
    // Over the card and beyond it by the outer half of the glow, never under it.
    const int o = border->outset();
    EXPECT_GE(o, int(1.5 / 2 + 3 * 2));
    EXPECT_EQ(border->geometry(), card->geometry().adjusted(-o, -o, o, o));
    EXPECT_EQ(border->outlineRect(), QRect(QPoint(o, o), card->size()));
    window.hide();
    EXPECT_FALSE(border->isAnimating()) << "a hidden window keeps no timer running";
    window.show();
    EXPECT_TRUE(border->isAnimating());
    card->hide();
    EXPECT_FALSE(border->isVisible());
    EXPECT_FALSE(border->isAnimating()) << "a hidden card keeps no timer running";
    card->show();
    EXPECT_TRUE(border->isAnimating());

    // It follows the card's place and size and lies over it without taking clicks.
    card->setGeometry(10, 20, 300, 90);
    EXPECT_EQ(border->geometry(), card->geometry().adjusted(-o, -o, o, o));
    EXPECT_TRUE(border->testAttribute(Qt::WA_TransparentForMouseEvents));

    // It goes with the card.
    QPointer<RotatingRainbowBorderModifier> watched(border);
    delete card;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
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
    const int top = margin;
    const int x = margin + 100;
    // A sharp stroke has hard edges exactly 8 wide, centred on the bounds: 4 outside, 4 inside.
    for (int y = top - 4; y < top + 4; ++y)
        EXPECT_GT(qAlpha(start.pixel(x, y)), 0) << "row " << y - top;
    EXPECT_EQ(qAlpha(start.pixel(x, top - 5)), 0);
    EXPECT_EQ(qAlpha(start.pixel(x, top + 4)), 0);
    EXPECT_EQ(qAlpha(start.pixel(x, top + 30)), 0);
    // The left edge too, and the same at twice the pixel density.
    EXPECT_GT(qAlpha(start.pixel(margin - 4, top + 30)), 0);
    EXPECT_EQ(qAlpha(start.pixel(margin - 5, top + 30)), 0);
    const QImage dense = layerImage({200, 60}, 0, sharp, 2);
    EXPECT_GT(qAlpha(dense.pixel(2 * x, 2 * (top - 4))), 0);
    EXPECT_EQ(qAlpha(dense.pixel(2 * x, 2 * (top - 4) - 1)), 0);
    EXPECT_GT(qAlpha(dense.pixel(2 * x, 2 * (top + 4) - 1)), 0);
    EXPECT_EQ(qAlpha(dense.pixel(2 * x, 2 * (top + 4))), 0);
    // Faint: the rainbow at 20 % opacity.
    EXPECT_LE(qAlpha(start.pixel(x, top)), 52);

    // A very wide view still has colour along its whole outline at any angle.
    for (qreal angle : {0.0, 45.0, 90.0, 135.0}) {
        const QImage wide = layerImage({600, 40}, angle, sharp);
        for (QPoint p : {QPoint(1, 20), QPoint(598, 20), QPoint(300, 1), QPoint(300, 38), QPoint(5, 2)})
            EXPECT_GT(qAlpha(wide.pixel(p + QPoint(margin, margin))), 0)
                << "angle " << angle << " at " << p.x() << "," << p.y();
    }

    // The colours move with the angle and are back after a full turn.
    const QImage quarter = layerImage({200, 60}, 90, sharp);
    const QImage full = layerImage({200, 60}, 360, sharp);
    EXPECT_NE(start.pixel(x, top + 1), quarter.pixel(x, top + 1));
    EXPECT_EQ(start.pixel(x, top + 1), full.pixel(x, top + 1));
    EXPECT_EQ(start.pixel(margin + 2, top + 30), full.pixel(margin + 2, top + 30));

    // A blurred outline spreads beyond the stroke, inward and outward alike.
    const QImage soft = layerImage({200, 60}, 0, {10, 2, 3, 2});
    const QImage hard = layerImage({200, 60}, 0, {10, 2, 0, 2});
    EXPECT_GT(qAlpha(soft.pixel(x, top + 4)), 0);
    EXPECT_GT(qAlpha(soft.pixel(x, top - 5)), 0);
    EXPECT_EQ(qAlpha(hard.pixel(x, top + 4)), 0);
    EXPECT_EQ(qAlpha(hard.pixel(x, top - 5)), 0);
}

TEST_F(RainbowBorderTest, AGlowIsTheSharpOutlineBlurredAtEveryTurnAndDensity)
{
    // The glow is drawn as the colours seen through the blurred stroke: it must look as the
    // sharp outline blurred does, whatever the angle, the view's size and the pixel density.
    const RotatingRainbowBorderModifier::Layer glow{10, 1.5, 2, 2};
    const RotatingRainbowBorderModifier::Layer sharp{10, 1.5, 0, 2};
    for (const qreal ratio : {1.0, 2.0}) {
        for (const QSize size : {QSize(200, 60), QSize(560, 96)}) {
            for (const qreal angle : {0.0, 70.0, 200.0}) {
                const QImage drawn = layerImage(size, angle, glow, ratio);
                const QImage expected = ImageBlur::blurred(layerImage(size, angle, sharp, ratio), glow.blurRadius);
                ASSERT_EQ(drawn.size(), expected.size());
                int worst = 0;
                int lit = 0;
                for (int y = 0; y < drawn.height(); ++y) {
                    for (int x = 0; x < drawn.width(); ++x) {
                        const QRgb a = drawn.pixel(x, y);
                        const QRgb b = expected.pixel(x, y);
                        worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                      qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))});
                        lit += qAlpha(a) > 0 ? 1 : 0;
                    }
                }
                EXPECT_LE(worst, 3) << "ratio " << ratio << ", " << size.width() << " wide, angle " << angle;
                EXPECT_GT(lit, 2 * (size.width() + size.height()) * ratio) << "the glow is drawn";
            }
        }
    }
}
