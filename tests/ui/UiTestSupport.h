#pragma once

#include "support/QtPrinters.h"
#include "ui/AppTheme.h"

#include <QColor>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

// A white host that lays its child out at a fixed size, so grabbed pixels are the child's
// drawing over a known background.
class Host : public QWidget {
public:
    explicit Host(QWidget* child, QSize size = {200, 60})
    {
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
        resize(size);
        show();
    }
};

inline QColor sample(QWidget* widget, QPoint point)
{
    const QImage image = widget->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(QPoint(int(point.x() * ratio), int(point.y() * ratio)));
}

// `top` with alpha drawn over the opaque `bottom`.
inline QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

inline ::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 3)
{
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

// Runs the test body in a fixed appearance.
class LightAppearance : public ::testing::Test {
protected:
    void SetUp() override { Appearances::overrideForTesting(Appearance::light); }
    void TearDown() override { Appearances::overrideForTesting(std::nullopt); }
};
