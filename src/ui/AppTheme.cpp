/*
 * Resolves colours against the current light or dark appearance. Named colour sets are read once
 * from a JSON resource into a table keyed by name, each set holding a light and a dark value.
 * Every lookup picks one by Appearances::current, which honours a test override first and
 * otherwise the application palette. Kit colours scale a base colour's alpha, and the theme
 * accessors and icon backgrounds map names onto the set table. Changing the override tells
 * AppearanceChange, so visible windows repaint.
 */
#include "ui/AppTheme.h"

#include "ui/AppearanceChange.h"

#include "core/Json.h"
#include "core/Log.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPalette>

namespace {

std::optional<Appearance>& appearanceOverride()
{
    // Empty means follow the palette; it is set only through overrideForTesting.
    static std::optional<Appearance> value;
    return value;
}

struct ColorSet {
    QColor light;
    QColor dark;
};

const QHash<QString, ColorSet>& colorSets()
{
    // Loaded on the first lookup and only then, so the table is read from the resource a single
    // time per process.
    static const QHash<QString, ColorSet> sets = [] {
        QHash<QString, ColorSet> loaded;
        QFile file(QStringLiteral(":/colors/colors.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            QLOG_ERROR(QStringLiteral("The colour sets are missing from the resources"));
            // A missing resource leaves the table empty, so every named colour comes back invalid.
            return loaded;
        }
        try {
            const QJsonObject root = Json::parseObject(file.readAll());
            for (auto it = root.begin(); it != root.end(); ++it) {
                // A DecodeError from these calls ends the loop; sets inserted before it stay in
                // the table, and the rest are missing.
                const QJsonObject set = Json::asObject(it.value(), it.key());
                loaded.insert(it.key(), {QColor(Json::requireString(set, QStringLiteral("light"))),
                                         QColor(Json::requireString(set, QStringLiteral("dark")))});
            }
        } catch (const Json::DecodeError& error) {
            QLOG_ERROR(QStringLiteral("The colour sets could not be read: ") + error.message());
        }
        return loaded;
    }();
    return sets;
}

} // namespace

namespace Appearances {

Appearance current()
{
    if (appearanceOverride())
        return *appearanceOverride();
    // Qt 6.4 has no colour-scheme hint; the palette the desktop hands over tells it.
    const QPalette palette = QApplication::palette();
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    // A window darker than its text means dark, and equal lightness counts as light; window 0.12
    // against text 0.9 gives dark.
    return window.lightnessF() < text.lightnessF() ? Appearance::dark : Appearance::light;
}

void overrideForTesting(std::optional<Appearance> appearance)
{
    // Notifies only on a real change and only once an application object exists, so setting the
    // same value twice repaints nothing.
    const bool changed = appearanceOverride() != appearance;
    appearanceOverride() = appearance;
    if (changed && QCoreApplication::instance())
        AppearanceChange::shared().notify();
}

} // namespace Appearances

namespace NamedColor {

std::optional<QColor> lookup(const QString& name, Appearance appearance)
{
    const auto& sets = colorSets();
    const auto it = sets.constFind(name);
    if (it == sets.constEnd())
        return std::nullopt;
    return appearance == Appearance::dark ? it->dark : it->light;
}

QColor color(const QString& name)
{
    // The appearance is read on every call, so a change shows at the next read; an unknown name
    // gives an invalid QColor.
    return lookup(name, Appearances::current()).value_or(QColor());
}

QColor themeColor()
{
    return color(QStringLiteral("themeColor"));
}

} // namespace NamedColor

namespace KitColor {

QColor withOpacity(QColor color, double opacity)
{
    // Scales the existing alpha instead of replacing it: alpha 0.5 with opacity 0.4 gives 0.2.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QColor gray(double opacity)
{
    return withOpacity(QColor(142, 142, 147), opacity);
}

QColor white(double opacity)
{
    return withOpacity(QColor(255, 255, 255), opacity);
}

QColor black(double opacity)
{
    return withOpacity(QColor(0, 0, 0), opacity);
}

QColor red(double opacity)
{
    // Unlike gray, white and black, red changes with the appearance.
    const QColor base = Appearances::current() == Appearance::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    return withOpacity(base, opacity);
}

namespace {
QColor byAppearance(QColor light, QColor dark, double opacity)
{
    return withOpacity(Appearances::current() == Appearance::dark ? dark : light, opacity);
}
} // namespace

QColor orange(double opacity)
{
    return byAppearance(QColor(255, 149, 0), QColor(255, 159, 10), opacity);
}

QColor yellow(double opacity)
{
    return byAppearance(QColor(255, 204, 0), QColor(255, 214, 10), opacity);
}

QColor green(double opacity)
{
    return byAppearance(QColor(52, 199, 89), QColor(48, 209, 88), opacity);
}

QColor blue(double opacity)
{
    return byAppearance(QColor(0, 122, 255), QColor(10, 132, 255), opacity);
}

QColor purple(double opacity)
{
    return byAppearance(QColor(175, 82, 222), QColor(191, 90, 242), opacity);
}

QColor pink(double opacity)
{
    return byAppearance(QColor(255, 45, 85), QColor(255, 55, 95), opacity);
}

QColor primary()
{
    // Alpha 217 of 255, about 0.85, in both appearances.
    return Appearances::current() == Appearance::dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}

QColor secondary()
{
    // Dark uses alpha 140 (about 0.55), light uses 128 (about 0.5).
    return Appearances::current() == Appearance::dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
}

} // namespace KitColor

// Each expansion defines one accessor that looks up the set "default_" plus the accessor's name on
// every call.
#define QUORBEL_NAMED(name) \
    QColor DefaultThemColors::name() const { return NamedColor::color(QStringLiteral("default_" #name)); }
QUORBEL_NAMED(bg)
QUORBEL_NAMED(bgActionBar)
QUORBEL_NAMED(bgBar)
QUORBEL_NAMED(bgShortcutSolid)
QUORBEL_NAMED(borderSearchBar)
QUORBEL_NAMED(divider)
QUORBEL_NAMED(indicator)
QUORBEL_NAMED(textCardTitle)
QUORBEL_NAMED(textGradientStart)
QUORBEL_NAMED(textGradientEnd)
QUORBEL_NAMED(textPrimary)
QUORBEL_NAMED(textSecondary)
QUORBEL_NAMED(textShortcut)
#undef QUORBEL_NAMED

QColor DefaultThemColors::named(const QString& name) const
{
    static const QStringList known = {
        QStringLiteral("bg"), QStringLiteral("bgActionBar"), QStringLiteral("bgBar"),
        QStringLiteral("bgShortcutSolid"), QStringLiteral("borderSearchBar"), QStringLiteral("divider"),
        QStringLiteral("indicator"), QStringLiteral("textCardTitle"), QStringLiteral("textGradientStart"),
        QStringLiteral("textGradientEnd"), QStringLiteral("textPrimary"), QStringLiteral("textSecondary"),
        QStringLiteral("textShortcut")};
    // Only the thirteen accessor names resolve; any other name returns an invalid colour without
    // touching the set table.
    if (!known.contains(name))
        return {};
    return NamedColor::color(QStringLiteral("default_") + name);
}

AppTheme& AppTheme::shared()
{
    // A function-local static is created exactly once, even on concurrent first use.
    static AppTheme* theme = new AppTheme;
    return *theme;
}

namespace IconBgColorInfo {

namespace {
const QStringList& names()
{
    // The order must match IconBgColor's, because rawValue indexes this list by the enum's value
    // and fromRawValue turns an index back into the enum.
    static const QStringList list = {
        QStringLiteral("DustRed"), QStringLiteral("SunsetOrange"), QStringLiteral("CalendulaGold"),
        QStringLiteral("Cyan"), QStringLiteral("DaybreakBlue"), QStringLiteral("PolarGreen"),
        QStringLiteral("GoldenPurple"), QStringLiteral("Magenta"), QStringLiteral("DarkGray")};
    return list;
}
} // namespace

QString rawValue(IconBgColor color)
{
    return names().at(static_cast<int>(color));
}

std::optional<IconBgColor> fromRawValue(const QString& raw)
{
    // indexOf compares whole strings case-sensitively and gives -1 when nothing matches.
    const qsizetype index = names().indexOf(raw);
    if (index < 0)
        return std::nullopt;
    return static_cast<IconBgColor>(index);
}

QColor background(const QString& iconBg)
{
    if (const auto color = fromRawValue(iconBg))
        return NamedColor::color(rawValue(*color));
    // Any unknown name, the empty string included, falls back to the DustRed set.
    static const QString dustRed = QStringLiteral("DustRed");
    return NamedColor::color(dustRed);
}

} // namespace IconBgColorInfo
