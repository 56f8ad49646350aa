/*
 * Checks the shared theme's colours, its appearance switching and its asset lookups. Each named
 * colour of the shared Colors set must match its "default_" entry in light and dark, and the
 * appearance must follow the application palette. The theme object must be a single instance, and
 * icon background names must parse exactly or fall back to DustRed. Symbols and images must load,
 * with tinted symbols taking their colour and scale.
 */
#include "UiTestSupport.h"
#include "ui/AppTheme.h"
#include "ui/SystemSymbol.h"

#include <QApplication>

TEST(ThemeTest, ColourNamesResolveToTheirSetsInBothAppearances)
{
    const Colors& colors = AppTheme::shared().selected().colors();
    // Each entry pairs a name with the Colors getter that must return the colour looked up as
    // "default_" plus that name, e.g. "divider" is checked against "default_divider".
    const std::pair<QString, QColor (Colors::*)() const> table[] = {
        {"bg", &Colors::bg}, {"bgActionBar", &Colors::bgActionBar}, {"bgBar", &Colors::bgBar},
        {"bgShortcutSolid", &Colors::bgShortcutSolid}, {"borderSearchBar", &Colors::borderSearchBar},
        {"divider", &Colors::divider}, {"indicator", &Colors::indicator}, {"textCardTitle", &Colors::textCardTitle},
        {"textGradientStart", &Colors::textGradientStart}, {"textGradientEnd", &Colors::textGradientEnd},
        {"textPrimary", &Colors::textPrimary}, {"textSecondary", &Colors::textSecondary},
        {"textShortcut", &Colors::textShortcut},
    };
    for (const auto& [name, read] : table) {
        const auto light = NamedColor::lookup("default_" + name, Appearance::light);
        const auto dark = NamedColor::lookup("default_" + name, Appearance::dark);
        ASSERT_TRUE(light && dark) << name.toStdString();
        // The same Colors reference is read after each override, so this passes only if the
        // getters resolve the appearance at call time.
        Appearances::overrideForTesting(Appearance::light);
        EXPECT_EQ((colors.*read)(), *light) << name.toStdString();
        Appearances::overrideForTesting(Appearance::dark);
        EXPECT_EQ((colors.*read)(), *dark) << name.toStdString();
    }
    // Clearing the override hands the appearance back to the palette, which the palette test below
    // relies on.
    Appearances::overrideForTesting(std::nullopt);
    // Text and backgrounds stay readable: primary text is far from the surface in both.
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QColor text = *NamedColor::lookup("default_textPrimary", appearance);
        const QColor surface = *NamedColor::lookup("default_bg", appearance);
        // Lightness runs from 0 to 255, so a gap over 150 puts text and surface near opposite
        // ends.
        EXPECT_GT(std::abs(text.lightness() - surface.lightness()), 150);
    }
    // themeColor is looked up without the "default_" prefix.
    EXPECT_TRUE(NamedColor::lookup("themeColor", Appearance::dark));
    EXPECT_FALSE(NamedColor::lookup("default_nothing", Appearance::light));
    // An unknown name yields an invalid QColor rather than a fallback colour.
    EXPECT_FALSE(NamedColor::color("nothing").isValid());
}

TEST(ThemeTest, AppearanceFollowsTheDesktopPalette)
{
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    // A near-black window with near-white text makes the palette read as dark.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    QApplication::setPalette(dark);
    EXPECT_EQ(Appearances::current(), Appearance::dark);
    EXPECT_EQ(NamedColor::themeColor(), *NamedColor::lookup("themeColor", Appearance::dark));
    QApplication::setPalette(original);
    // Restoring the original palette must read as light, which presumes the test environment's
    // palette is light.
    EXPECT_EQ(Appearances::current(), Appearance::light);
}

TEST(ThemeTest, OneThemeObjectForEveryone)
{
    EXPECT_EQ(&AppTheme::shared(), &AppTheme::shared());
    EXPECT_EQ(&AppTheme::shared().selected(), &AppTheme::shared().selected());
}

TEST(ThemeTest, IconBackgroundsFallBackToDustRed)
{
    // The names are listed in enum order, so each index is the value fromRawValue must return,
    // e.g. "Cyan" at index 3.
    const QStringList names = {"DustRed", "SunsetOrange", "CalendulaGold", "Cyan", "DaybreakBlue",
                               "PolarGreen", "GoldenPurple", "Magenta", "DarkGray"};
    for (int i = 0; i < names.size(); ++i) {
        const auto parsed = IconBgColorInfo::fromRawValue(names.at(i));
        ASSERT_TRUE(parsed) << names.at(i).toStdString();
        EXPECT_EQ(static_cast<int>(*parsed), i);
        EXPECT_EQ(IconBgColorInfo::background(names.at(i)), NamedColor::color(names.at(i)));
    }
    const QColor dustRed = NamedColor::color("DustRed");
    // Matching is exact: wrong case, a trailing space, an empty name and an unknown name all fail
    // to parse and draw DustRed.
    for (const char* other : {"darkgray", "DarkGray ", "", "Purple"}) {
        EXPECT_FALSE(IconBgColorInfo::fromRawValue(other)) << other;
        EXPECT_EQ(IconBgColorInfo::background(other), dustRed) << other;
    }
    // DarkGray differs from DustRed, so the fallback checks above cannot pass by coincidence.
    EXPECT_NE(IconBgColorInfo::background("DarkGray"), dustRed);
}

TEST(ThemeTest, SymbolsAndImagesAreFound)
{
    for (const char* symbol : {"sparkles", "command", "shift", "option", "xmark.circle", "exclamationmark.circle"})
        EXPECT_FALSE(SystemSymbol::icon(symbol).isNull()) << symbol;
    EXPECT_EQ(SystemSymbol::themeIconName("chevron.left"), "go-previous-symbolic");
    EXPECT_TRUE(SystemSymbol::icon("no.such.symbol").isNull());
    for (const char* image : {"AppIcon_128", "avatar", "google", "refresh-cw", "menu_icon"})
        EXPECT_FALSE(ImageAsset::pixmap(image, {32, 32}).isNull()) << image;
    // A tinted symbol takes the colour it is drawn in, each time it is asked for (symbols are
    // kept once made), and the size.
    for (const QColor& color : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::red)}) {
        const QImage tinted = SystemSymbol::pixmap("sparkles", {16, 16}, color).toImage();
        bool sawColor = false;
        for (int y = 0; y < tinted.height(); ++y)
            for (int x = 0; x < tinted.width(); ++x)
                sawColor |= tinted.pixelColor(x, y).alpha() == 255 && tinted.pixelColor(x, y) == color;
        EXPECT_TRUE(sawColor) << color.name().toStdString();
    }
    // A device pixel ratio of 2.0 doubles the 24×24 request to 48×48 physical pixels.
    EXPECT_EQ(SystemSymbol::pixmap("sparkles", {24, 24}, Qt::red, 2.0).size(), QSize(48, 48));
}
