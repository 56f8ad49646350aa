/*
 * Holds a process-wide colour-scheme switch and resolves each palette colour to its light or dark
 * value through it. Each colour function keeps its two values in function-local statics and passes
 * them to dynamic(), which returns the forced value when the switch is light or dark and otherwise
 * asks the desktop appearance. Setting the switch repaints nothing; the new choice shows on the
 * next call.
 */
#include "ui/Neumorphic.h"

#include "ui/AppTheme.h"

namespace NeumorphicKit {

namespace {
ColorSchemeType& stored()
{
    // A function-local static is created on first use, so it is set before any caller reads it,
    // whatever the order of static initialisation.
    static ColorSchemeType type = ColorSchemeType::automatic;
    return type;
}
} // namespace

ColorSchemeType colorSchemeType()
{
    return stored();
}

void setColorSchemeType(ColorSchemeType type)
{
    stored() = type;
}

} // namespace NeumorphicKit

namespace Neumorphic {

QColor rgb(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

QColor dynamic(const QColor& light, const QColor& dark)
{
    switch (NeumorphicKit::colorSchemeType()) {
    case NeumorphicKit::ColorSchemeType::light:
        return light;
    case NeumorphicKit::ColorSchemeType::dark:
        return dark;
    case NeumorphicKit::ColorSchemeType::automatic:
        break;
    }
    return Appearances::current() == Appearance::dark ? dark : light;
}

QColor main()
{
    static const QColor light = rgb(0.925, 0.941, 0.953);
    static const QColor dark = rgb(0.188, 0.192, 0.208);
    return dynamic(light, dark);
}

QColor secondary()
{
    static const QColor light = rgb(0.482, 0.502, 0.549);
    static const QColor dark = rgb(0.91, 0.91, 0.91);
    return dynamic(light, dark);
}

namespace {
const QColor& lightModeShadow()
{
    static const QColor color = rgb(0.9, 0.9, 0.9);
    return color;
}
} // namespace

QColor darkShadow()
{
    static const QColor dark = rgb(0.137, 0.137, 0.137);
    // Both shadows share one light value, so in the light scheme darkShadow() and lightShadow()
    // return the same colour.
    return dynamic(lightModeShadow(), dark);
}

QColor lightShadow()
{
    static const QColor dark = rgb(0.3, 0.3, 0.3);
    return dynamic(lightModeShadow(), dark);
}

} // namespace Neumorphic
