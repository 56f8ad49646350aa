/*
 * Builds the glowing outline from two layers of the rotating rainbow border that share corner
 * radius and period: first a 1.5× wider blurred one, then a sharp unblurred one.
 */
#include "ui/GlowingRainbowBorderModifier.h"

GlowingRainbowBorderModifier::GlowingRainbowBorderModifier(QWidget* target, qreal cornerRadius,
                                                           double animationDuration, qreal lineWidth,
                                                           qreal glowRadius)
    : RotatingRainbowBorderModifier(target,
                                    {Layer{cornerRadius, 1.5 * lineWidth, glowRadius, 2},
                                     Layer{cornerRadius, lineWidth, 0, 2}},
                                    animationDuration)
{
}
