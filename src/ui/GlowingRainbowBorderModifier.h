#pragma once

#include "ui/RotatingRainbowBorderModifier.h"

// A glowing rainbow outline: a 1.5 × `lineWidth` outline blurred by `glowRadius` under a
// sharp `lineWidth` one, both turning together once per `animationDuration`.
class GlowingRainbowBorderModifier : public RotatingRainbowBorderModifier {
    Q_OBJECT
public:
    GlowingRainbowBorderModifier(QWidget* target, qreal cornerRadius, double animationDuration, qreal lineWidth,
                                 qreal glowRadius);
};
