#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <optional>

// Light or dark: the desktop's preference, derived from the application palette (a dark
// window colour with light text means dark). Named colours resolve against it when read.
enum class Appearance { light, dark };

namespace Appearances {
Appearance current();
// Forces one appearance whatever the palette says (tests); none: follow the palette again.
void overrideForTesting(std::optional<Appearance> appearance);
} // namespace Appearances

// Colour sets of the program's resources, each with a light and a dark value
// (resources/colors/colors.json): "themeColor", the "default_" colours, the icon colours.
namespace NamedColor {
// The set's value for `appearance`; none when no set has that name.
std::optional<QColor> lookup(const QString& name, Appearance appearance);
// The set's value for the current appearance; an invalid colour when there is no such set.
QColor color(const QString& name);
// The accent colour "themeColor".
QColor themeColor();
} // namespace NamedColor

// Fixed washes the kit draws with (the toolkit's standard colours).
namespace KitColor {
QColor gray(double opacity = 1.0);  // sRGB 142, 142, 147
QColor white(double opacity = 1.0);
QColor black(double opacity = 1.0);
QColor red(double opacity = 1.0);   // sRGB 255, 59, 48 (dark: 255, 69, 58)
QColor orange(double opacity = 1.0); // 255, 149, 0 (dark: 255, 159, 10)
QColor yellow(double opacity = 1.0); // 255, 204, 0 (dark: 255, 214, 10)
QColor green(double opacity = 1.0);  // 52, 199, 89 (dark: 48, 209, 88)
QColor blue(double opacity = 1.0);   // 0, 122, 255 (dark: 10, 132, 255)
QColor purple(double opacity = 1.0); // 175, 82, 222 (dark: 191, 90, 242)
QColor pink(double opacity = 1.0);   // 255, 45, 85 (dark: 255, 55, 95)
QColor primary();                   // the palette's text colour
QColor secondary();                 // the text colour at half strength
QColor withOpacity(QColor color, double opacity);
} // namespace KitColor

// The colour names the views draw with. Each resolves to the colour set "default_" + name.
class Colors {
public:
    virtual ~Colors() = default;
    virtual QColor bg() const = 0;
    virtual QColor bgActionBar() const = 0;
    virtual QColor bgBar() const = 0;
    virtual QColor bgShortcutSolid() const = 0;
    virtual QColor borderSearchBar() const = 0;
    virtual QColor divider() const = 0;
    virtual QColor indicator() const = 0;
    virtual QColor textCardTitle() const = 0;
    virtual QColor textGradientStart() const = 0;
    virtual QColor textGradientEnd() const = 0;
    virtual QColor textPrimary() const = 0;
    virtual QColor textSecondary() const = 0;
    virtual QColor textShortcut() const = 0;
};

class ThemeColors : public Colors {};

class ThemeProtocol {
public:
    virtual ~ThemeProtocol() = default;
    virtual const Colors& colors() const = 0;
};

// Every colour is looked up each time it is read, so a change of appearance shows at once.
class DefaultThemColors final : public ThemeColors {
public:
    QColor bg() const override;
    QColor bgActionBar() const override;
    QColor bgBar() const override;
    QColor bgShortcutSolid() const override;
    QColor borderSearchBar() const override;
    QColor divider() const override;
    QColor indicator() const override;
    QColor textCardTitle() const override;
    QColor textGradientStart() const override;
    QColor textGradientEnd() const override;
    QColor textPrimary() const override;
    QColor textSecondary() const override;
    QColor textShortcut() const override;
    // By colour name ("divider"); an invalid colour for an unknown name.
    QColor named(const QString& name) const;
};

class DefaultTheme final : public ThemeProtocol {
public:
    const Colors& colors() const override { return m_colors; }

private:
    DefaultThemColors m_colors;
};

// The one theme object every view reads its colours from.
class AppTheme : public QObject {
    Q_OBJECT
public:
    static AppTheme& shared();
    const ThemeProtocol& selected() const { return m_selected; }

Q_SIGNALS:
    // Never emitted: the theme is fixed for the life of the process.
    void selectedChanged();

private:
    AppTheme() = default;
    DefaultTheme m_selected;
};

// The colour sets a launcher menu icon may sit on.
enum class IconBgColor { DustRed, SunsetOrange, CalendulaGold, Cyan, DaybreakBlue, PolarGreen, GoldenPurple, Magenta, DarkGray };

namespace IconBgColorInfo {
QString rawValue(IconBgColor color);
// Exactly one of the nine names (case-sensitive, whole string); otherwise none.
std::optional<IconBgColor> fromRawValue(const QString& raw);
// The colour behind a menu icon: its named set, or "DustRed" for any other string.
QColor background(const QString& iconBg);
} // namespace IconBgColorInfo
