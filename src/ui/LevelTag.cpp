/*
 * Draws the level tag as a tinted capsule with centred text. sizeHint and paintEvent use the same
 * insets, 6 points at the sides and 2 at top and bottom, so the text fills the hint exactly.
 */
#include "ui/LevelTag.h"

#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

LevelTag::LevelTag(const QString& level, QWidget* parent)
    : QWidget(parent)
    , m_level(level)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString LevelTag::text() const
{
    return isAdvanced() ? QCoreApplication::translate("LevelTag", "Advanced")
                        : QCoreApplication::translate("LevelTag", "Basic");
}

QColor LevelTag::tint() const
{
    return isAdvanced() ? KitColor::purple() : KitColor::green();
}

QFont LevelTag::tagFont() const
{
    // Starts from the widget's font, so only the size changes, to 8 pixels.
    QFont font = this->font();
    font.setPixelSize(8);
    return font;
}

QSize LevelTag::sizeHint() const
{
    const QFontMetrics metrics(tagFont());
    // For example, text 30 wide with a metrics height of 10 gives a 42 × 14 hint.
    return {metrics.horizontalAdvance(text()) + 12, metrics.height() + 4};
}

void LevelTag::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const QPainterPath shape = capsule(box);
    const QColor color = tint();
    painter.setClipPath(shape);
    painter.fillPath(shape, KitColor::withOpacity(color, 0.2));
    // The outline is centred on the edge; the clip trims its outer half.
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.setFont(tagFont());
    painter.drawText(box.adjusted(6, 2, -6, -2), Qt::AlignCenter, text());
}
