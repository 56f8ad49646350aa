/*
 * Tests KeyCap sizing and drawing and ActionButton layout, options and fills under the
 * light-appearance fixture. Size checks compare sizeHint with the font's own text advance, so they
 * hold for any font. Drawing checks render widgets to images and compare pixels using inkBox here
 * and the sample, near and over helpers from the support header. Layout checks show the button and
 * process events before reading child positions, because positions are only assigned once the
 * layout has run.
 */
#include "UiTestSupport.h"
#include "ui/ActionButton.h"
#include "ui/SystemSymbol.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

class ActionButtonTest : public LightAppearance {};

TEST_F(ActionButtonTest, KeyCapSizes)
{
    // A single glyph gets no padding: the cap is the glyph's advance or 20, whichever is wider, by
    // 20 high.
    KeyCap one(KeyType::text("↩"));
    const int oneWidth = one.fontMetrics().horizontalAdvance("↩");
    EXPECT_EQ(one.sizeHint(), QSize(std::max(oneWidth, 20), 20));

    KeyCap tab(KeyType::text("TAB"));
    // Multi-character text gets 8 extra pixels on top of the 20 minimum; for example, an advance
    // of 24 gives an expected size of 32 by 20.
    EXPECT_EQ(tab.sizeHint(), QSize(std::max(tab.fontMetrics().horizontalAdvance("TAB"), 20) + 8, 20));

    KeyCap wide(KeyType::text("Navigate with arrows"));
    // Once the text is wider than 20, the width is simply advance + 8, and the minimum plays no
    // part.
    EXPECT_EQ(wide.sizeHint().width(), wide.fontMetrics().horizontalAdvance("Navigate with arrows") + 8);

    // Image caps are a fixed 20 by 20, even when the symbol name resolves to nothing.
    KeyCap image(KeyType::image("shift"));
    EXPECT_EQ(image.sizeHint(), QSize(20, 20));
    KeyCap unknown(KeyType::image("no.such.symbol"));
    EXPECT_EQ(unknown.sizeHint(), QSize(20, 20));

    EXPECT_EQ(KeyCap::foregroundColor(), QColor(104, 110, 125));
    EXPECT_EQ(tab.backgroundColor().alphaF(), 0.2f);
}

namespace {

// The box of the pixels where more than half of `ink` covers `background`.
QRect inkBox(const QImage& image, const QColor& ink, const QColor& background)
{
    // full is the largest per-channel gap between ink and background, which is what a fully inked
    // pixel would show.
    const int full = std::max({std::abs(ink.red() - background.red()), std::abs(ink.green() - background.green()),
                               std::abs(ink.blue() - background.blue())});
    // An empty QRect grows by union with each 1×1 hit, so the result stays empty if no pixel
    // qualifies.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                                    std::abs(c.blue() - background.blue())});
            // Comparing d * 2 with full avoids integer halving; with full = 150, a pixel needs d ≥
            // 76 to count.
            if (d * 2 > full)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

// An image cap draws its symbol at the symbol's own size (not fitted to the cap), centred.
TEST_F(ActionButtonTest, ImageCapsDrawTheirSymbolAtItsOwnSize)
{
    for (const char* name : {"shift", "command", "option"}) {
        SCOPED_TRACE(name);
        // The expected box comes from drawing the symbol alone, at its own size, onto white.
        const QSize own = SystemSymbol::ownSize(name);
        ASSERT_FALSE(own.isEmpty());
        QImage alone(own, QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::white);
        {
            // The painter lives in its own scope so painting has ended before inkBox reads the
            // image.
            QPainter painter(&alone);
            painter.drawPixmap(0, 0, SystemSymbol::pixmap(name, own, KeyCap::foregroundColor()));
        }
        const QRect expected = inkBox(alone, KeyCap::foregroundColor(), Qt::white);
        ASSERT_FALSE(expected.isEmpty());

        auto* cap = new KeyCap(KeyType::image(name));
        Host host(cap, {20, 20});
        QCoreApplication::processEvents();
        const QImage drawn = cap->grab().toImage();
        ASSERT_EQ(drawn.size(), QSize(20, 20));
        // The cap's own fill, next to its top edge where the symbol does not reach.
        const QColor fill = drawn.pixelColor(10, 0);
        const QRect box = inkBox(drawn, KeyCap::foregroundColor(), fill);
        EXPECT_NEAR(box.width(), expected.width(), 1);
        EXPECT_NEAR(box.height(), expected.height(), 1);
        // Centring offset: a 16×16 symbol in a 20×20 cap is shifted by (2, 2); each comparison
        // allows 1 pixel for rounding.
        const QPoint offset((20 - own.width()) / 2, (20 - own.height()) / 2);
        EXPECT_NEAR(box.left(), expected.left() + offset.x(), 1);
        EXPECT_NEAR(box.top(), expected.top() + offset.y(), 1);
    }
    EXPECT_EQ(SystemSymbol::ownSize("shift"), QSize(16, 16)) << "the size its SVG declares";
    EXPECT_TRUE(SystemSymbol::ownSize("no.such.symbol").isEmpty());
}

TEST_F(ActionButtonTest, TitleGroupAndCapsInTheirOrder)
{
    // Options are title, leading icon, key caps and title side, in that order. With no title there
    // is no title group, and the icon alone produces no label.
    ActionButton capsOnly({std::nullopt, QIcon(":/symbols/command.svg"), {KeyType::text("↩")}, TextOn::left});
    EXPECT_FALSE(capsOnly.titleGroup());
    EXPECT_EQ(capsOnly.keyCaps().size(), 1);
    EXPECT_TRUE(capsOnly.findChildren<QLabel*>().isEmpty()) << "a leading image without a title is not drawn";

    // With TextOn::right the caps keep their list order and the title follows after the last cap.
    ActionButton right({QString("Run"), {}, {KeyType::image("command"), KeyType::text("↩")}, TextOn::right});
    // Showing the button and processing events lets the layout place the children before their x()
    // is read.
    right.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(right.titleGroup());
    ASSERT_EQ(right.keyCaps().size(), 2);
    EXPECT_LT(right.keyCaps()[0]->x(), right.keyCaps()[1]->x());
    EXPECT_GT(right.titleGroup()->x(), right.keyCaps()[1]->x());

    ActionButton left({QString("Run"), {}, {KeyType::text("↩")}, TextOn::left});
    left.show();
    QCoreApplication::processEvents();
    EXPECT_LT(left.titleGroup()->x(), left.keyCaps()[0]->x());

    // A title with no caps still builds a title group.
    ActionButton titleOnly({QString("Copy"), {}, {}, TextOn::left});
    EXPECT_TRUE(titleOnly.titleGroup());
    EXPECT_TRUE(titleOnly.keyCaps().isEmpty());
}

TEST_F(ActionButtonTest, HelpShortcutFocusAndAction)
{
    int runs = 0;
    ActionButton::Options options{QString("Run"), {}, {KeyType::text("↩")}, TextOn::left};
    options.shortcut = QKeySequence(Qt::Key_Return);
    options.helpText = QString("Run the command");
    options.action = [&] { ++runs; };
    ActionButton button(options);
    EXPECT_EQ(button.toolTip(), "Run the command");
    // NoFocus means clicking the button does not take keyboard focus.
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button.shortcut(), QKeySequence(Qt::Key_Return));
    button.show();
    // A click runs the action exactly once.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);

    ActionButton silent({QString("Nothing"), {}, {}, TextOn::left});
    EXPECT_TRUE(silent.toolTip().isEmpty());
    silent.show();
    // With no action set, the click must simply return without doing anything.
    QTest::mouseClick(&silent, Qt::LeftButton); // no action: nothing happens
}

TEST_F(ActionButtonTest, FillsFollowHoverAndPressUnlessDrawnAsALabel)
{
    // The same checks run for the ordinary style and for the drawn-as-label style.
    for (bool asLabel : {false, true}) {
        auto* button = new ActionButton({QString("Run"), {}, {KeyType::text("↩")}, TextOn::left},
                                        std::make_shared<ActionButtonStyle>(asLabel));
        // A white host window gives a known colour for the fills to be blended over.
        QWidget host;
        QPalette p = host.palette();
        p.setColor(QPalette::Window, Qt::white);
        host.setPalette(p);
        host.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(button, 0, Qt::AlignLeft);
        host.show();
        QCoreApplication::processEvents();
        // Two pixels in from the left at mid height lies inside the fill but clear of the title
        // and caps.
        const QPoint edge(2, button->height() / 2);
        EXPECT_TRUE(near(sample(button, edge), Qt::white));
        // The enter event is sent directly, so no real pointer is needed to trigger hover.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(button, &enter);
        // Hover blends 10% grey over the white window and pressing blends 30%; a label keeps plain
        // white in both cases.
        EXPECT_TRUE(near(sample(button, edge), asLabel ? QColor(Qt::white) : over(KitColor::gray(0.1), Qt::white)));
        button->setDown(true);
        EXPECT_TRUE(near(sample(button, edge), asLabel ? QColor(Qt::white) : over(KitColor::gray(0.3), Qt::white)));
    }
    // The capsule keeps its outline even as a label.
    ActionButton capsule({QString("Tab"), {}, {}, TextOn::left}, std::make_shared<CapsuleActionButtonStyle>(true));
    // The capsule's width is the title group's width plus 24.
    EXPECT_EQ(capsule.sizeHint().width(), capsule.titleGroup()->sizeHint().width() + 24);
    capsule.resize(capsule.sizeHint());
    const QColor top = sample(&capsule, QPoint(capsule.width() / 2, 0));
    // A non-zero alpha at the top centre shows the outline is drawn even though the style is a
    // label.
    EXPECT_GT(top.alpha(), 0);
}
