#pragma once

#include <QColor>

// The soft neumorphic palette. Each colour has a light and a dark value and follows the
// desktop's appearance, unless the process-wide switch forces one of them.
namespace NeumorphicKit {
enum class ColorSchemeType { automatic, light, dark };
ColorSchemeType colorSchemeType();
void setColorSchemeType(ColorSchemeType type);
} // namespace NeumorphicKit

namespace Neumorphic {
QColor main();        // light 0.925, 0.941, 0.953; dark 0.188, 0.192, 0.208
QColor secondary();   // light 0.482, 0.502, 0.549; dark grey 0.91
QColor darkShadow();  // light grey 0.9; dark grey 0.137
QColor lightShadow(); // light grey 0.9; dark grey 0.3
// An opaque colour from components 0 … 1.
QColor rgb(double red, double green, double blue);
// Picks `light` or `dark` by the same rule as the palette.
QColor dynamic(const QColor& light, const QColor& dark);
} // namespace Neumorphic
