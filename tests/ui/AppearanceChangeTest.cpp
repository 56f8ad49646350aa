// Colours a view hands its widgets' palettes hold through a switch made the way platform
// themes make it: the new application palette, then the theme's own palette set on every
// widget of allWidgets(), over whatever the views had put there.
#include "Gallery.h"
#include "UiTestSupport.h"
#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"
#include "ui/LineLimitedLabel.h"
#include "ui/SelfSizingTextView.h"
#include "ui/Toaster.h"

#include <QApplication>
#include <QLabel>
#include <memory>

namespace {

// Clearing the appearance override in SetUp lets Appearances::current() follow the palette that
// was switched to, as the assertion after the switch requires. TearDown restores the saved
// application palette so later tests do not start dark.
class AppearanceChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Appearances::overrideForTesting(std::nullopt);
        original = QApplication::palette();
    }
    void TearDown() override { QApplication::setPalette(original); }

    // The application palette is set first, then every existing widget's palette is overwritten,
    // which replaces any colours the views had chosen.
    static void switchAsPlatformTheme(Appearance appearance)
    {
        const QPalette palette = Gallery::paletteFor(appearance);
        QApplication::setPalette(palette);
        const QWidgetList widgets = QApplication::allWidgets();
        // allWidgets() is taken as a list before the loop, so the loop walks a fixed set of
        // widgets.
        for (QWidget* widget : widgets)
            widget->setPalette(palette);
    }

    QPalette original;
};

} // namespace

TEST_F(AppearanceChangeTest, ChosenColoursHoldAndTheThemeKeepsTheRest)
{
    struct Case {
        const char* name;
        Appearance from;
        Appearance to;
    };
    // Both directions are run so the check does not depend on which palette came first.
    for (const Case& c : {Case{"light to dark", Appearance::light, Appearance::dark},
                          Case{"dark to light", Appearance::dark, Appearance::light}}) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(Gallery::paletteFor(c.from));
        QWidget window;
        auto* label = new QLabel(&window);
        // The colour is given as a function, which lets the change re-evaluate it for the new
        // appearance.
        AppearanceChange::setColor(label, QPalette::WindowText, [] { return KitColor::secondary(); });
        // A field whose text colour is given through its own setter.
        auto* field = new SelfSizingTextView(&window);
        field->setTextColor([] { return NamedColor::themeColor(); });
        // Set twice, as a toast shown again with another style: the second colour is kept.
        auto* title = new QLabel(&window);
        AppearanceChange::setColor(title, QPalette::WindowText, [] { return KitColor::red(); });
        // The second setColor on the same role replaces the first, and only blue must survive the
        // switch.
        AppearanceChange::setColor(title, QPalette::WindowText, [] { return KitColor::blue(); });
        window.show();

        switchAsPlatformTheme(c.to);
        ASSERT_EQ(Appearances::current(), c.to);

        const QPalette themes = Gallery::paletteFor(c.to);
        // All three colour groups are checked, so the chosen colour has to be set in each group,
        // not just Active.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            EXPECT_EQ(label->palette().color(group, QPalette::WindowText), KitColor::secondary()) << group;
            EXPECT_EQ(field->palette().color(group, QPalette::Text), NamedColor::themeColor()) << group;
            EXPECT_EQ(title->palette().color(group, QPalette::WindowText), KitColor::blue()) << group;
        }
        // Roles no view chose stay the theme's.
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Text, QPalette::Base, QPalette::Highlight})
            EXPECT_EQ(label->palette().color(role), themes.color(role)) << role;
        EXPECT_EQ(field->palette().color(QPalette::Base), themes.color(QPalette::Base));
    }
}

TEST_F(AppearanceChangeTest, AToastsTextColoursHoldThroughASwitch)
{
    struct Case {
        const char* name;
        std::optional<ToastStyle> style;
        std::function<QColor()> title;
        std::function<QColor()> subTitle;
    };
    // The default case expects primary and secondary text; the styled case expects exactly the
    // colours passed in the style.
    const Case cases[] = {
        {"default", std::nullopt, [] { return KitColor::primary(); }, [] { return KitColor::secondary(); }},
        {"styled", ToastStyle{std::nullopt, QColor(Qt::white), QColor(200, 40, 40), std::nullopt, std::nullopt},
         [] { return QColor(Qt::white); }, [] { return QColor(200, 40, 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(Gallery::paletteFor(Appearance::light));
        Toaster toaster;
        QWidget host;
        host.resize(400, 300);
        host.show();
        // The presenter is attached to the shown host and the toaster. Its labels are read only
        // after presenting has started, once they hold the title and subtitle text.
        ToastPresenter* presenter = ToastPresenter::forToaster(&host, &toaster);
        toaster.setTitle(QStringLiteral("Copied"));
        toaster.setSubTitle(QStringLiteral("The answer is on the clipboard"));
        toaster.setStyle(c.style);
        toaster.setIsPresenting(true);
        const LineLimitedLabel* title = presenter->titleLabel();
        const LineLimitedLabel* subTitle = presenter->subTitleLabel();
        ASSERT_EQ(title->text(), QStringLiteral("Copied"));
        ASSERT_EQ(subTitle->text(), QStringLiteral("The answer is on the clipboard"));

        // The switch to dark comes after presenting, so the labels' colours must be reapplied over
        // the theme's palette.
        switchAsPlatformTheme(Appearance::dark);
        EXPECT_EQ(title->palette().color(QPalette::WindowText), c.title());
        EXPECT_EQ(subTitle->palette().color(QPalette::WindowText), c.subTitle());
    }
}
