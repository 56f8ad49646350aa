/*
 * Tests the styles a StyledButton can take. The main style fills with the accent colour and lays
 * white washes over it for hover and press, while the disabled wash wins over both. The main and
 * simple styles stretch to the offered width. The simple style keeps a grey plate under its
 * washes, and the borderless style stays 28 high and shows a plate only on hover or press. Hover
 * is driven by sending enter and leave events directly.
 */
#include "UiTestSupport.h"
#include "ui/ButtonStyles.h"

#include <QTest>

namespace {

// Synthetic enter and leave events are enough for isHovered() and the fills to follow, with no
// real pointer.
void hover(QWidget* widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

} // namespace

class ButtonStylesTest : public LightAppearance {};

TEST_F(ButtonStylesTest, MainButtonWashesAndTheDisabledLookWins)
{
    auto* button = new StyledButton("login", std::make_shared<MainButtonStyle>());
    Host host(button, {200, 36});
    // Three pixels in from the left at mid height samples the fill clear of the label.
    const QPoint edge(3, 18);
    const QColor accent = NamedColor::themeColor();

    EXPECT_TRUE(near(sample(button, edge), accent));
    hover(button, true);
    EXPECT_TRUE(button->isHovered());
    EXPECT_TRUE(near(sample(button, edge), over(KitColor::white(0.1), accent)));
    button->setDown(true);
    EXPECT_TRUE(near(sample(button, edge), over(KitColor::white(0.3), accent)));
    // Disabled shows a 50% white wash that replaces the press wash, and it stays after release and
    // after leaving.
    button->setEnabled(false);
    EXPECT_TRUE(near(sample(button, edge), over(KitColor::white(0.5), accent)));
    button->setDown(false);
    EXPECT_TRUE(near(sample(button, edge), over(KitColor::white(0.5), accent)));
    hover(button, false);
    EXPECT_FALSE(button->isHovered());
    EXPECT_TRUE(near(sample(button, edge), over(KitColor::white(0.5), accent)));

    // The label is white.
    EXPECT_EQ(button->buttonStyle().foreground(button->state()), KitColor::white());
}

TEST_F(ButtonStylesTest, MainAndSimpleButtonsFillTheOfferedWidth)
{
    // Both styles are converted to the base pointer type so they fit in one initializer list.
    for (auto style : {std::shared_ptr<ButtonStyle>(std::make_shared<MainButtonStyle>()),
                       std::shared_ptr<ButtonStyle>(std::make_shared<SimpleButtonStyle>())}) {
        auto* button = new StyledButton("OK", style);
        Host host(button, {300, 40});
        QCoreApplication::processEvents();
        // The button takes the host's full 300-pixel width.
        EXPECT_EQ(button->width(), 300);
    }
}

TEST_F(ButtonStylesTest, SimpleButtonKeepsItsPlateAndWashesOverIt)
{
    auto* button = new StyledButton("Sign out", std::make_shared<SimpleButtonStyle>());
    Host host(button, {100, 30});
    const QPoint edge(3, 15);
    // The plate is 20% grey over white, and the washes are blended over the plate rather than over
    // white.
    const QColor plate = over(KitColor::gray(0.2), Qt::white);
    EXPECT_TRUE(near(sample(button, edge), plate));
    hover(button, true);
    EXPECT_TRUE(near(sample(button, edge), over(KitColor::white(0.1), plate)));
    button->setDown(true);
    // The simple style's press wash is 20% white, not the main style's 30%.
    EXPECT_TRUE(near(sample(button, edge), over(KitColor::white(0.2), plate)));
    // Pressing ends on release; the hover look returns.
    button->setDown(false);
    EXPECT_TRUE(near(sample(button, edge), over(KitColor::white(0.1), plate)));
    // A state with every flag false gives a fully transparent overlay.
    EXPECT_EQ(SimpleButtonStyle::overlayColor({false, false, false}), QColor(Qt::transparent));
}

TEST_F(ButtonStylesTest, BorderlessButtonIs28HighAndShowsAPlateOnlyWhenTouched)
{
    // A 14-pixel icon with no text gives a 28×28 square.
    auto* small = new StyledButton("", std::make_shared<BorderlessButtonStyle>());
    small->setIcon(QIcon(":/symbols/sparkles.svg"));
    small->setIconSize({14, 14});
    EXPECT_EQ(small->sizeHint(), QSize(28, 28));
    // This button is never hosted, so it is deleted here by hand.
    delete small;

    // A long label widens the button but the height stays 28.
    auto* wide = new StyledButton("A much longer label", std::make_shared<BorderlessButtonStyle>());
    EXPECT_GT(wide->sizeHint().width(), 28);
    EXPECT_EQ(wide->sizeHint().height(), 28);

    QWidget container;
    QPalette p = container.palette();
    p.setColor(QPalette::Window, Qt::white);
    container.setPalette(p);
    container.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&container);
    layout->addWidget(wide, 0, Qt::AlignLeft);
    container.resize(300, 60);
    container.show();
    QCoreApplication::processEvents();
    // The layout keeps the 28-pixel height.
    EXPECT_EQ(wide->height(), 28);
    // Above the text, away from the rounded corners.
    const QPoint edge(wide->width() / 2, 1);
    // Untouched, the button shows the white window, so there is no plate.
    EXPECT_TRUE(near(sample(wide, edge), Qt::white));
    hover(wide, true);
    // Hover blends 10% grey and pressing blends 30% grey over the window.
    EXPECT_TRUE(near(sample(wide, edge), over(KitColor::gray(0.1), Qt::white)));
    wide->setDown(true);
    EXPECT_TRUE(near(sample(wide, edge), over(KitColor::gray(0.3), Qt::white)));
}

TEST_F(ButtonStylesTest, ClicksRunTheAction)
{
    auto* button = new StyledButton("Go", std::make_shared<MainButtonStyle>());
    Host host(button, {120, 36});
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    // The click lands in the button's centre.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(60, 18));
    EXPECT_EQ(clicks, 1);
    button->setEnabled(false);
    // Once disabled, a click no longer emits clicked, so the count stays at 1.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(60, 18));
    EXPECT_EQ(clicks, 1);
}
